#include "app/desktop/model/change_dispatcher.hpp"

#include <cstddef>

#include "app/desktop/model/model_changes.hpp"

namespace app::desktop {

void ChangeDispatcher::subscribe(ChangeListener& listener) { listeners_.push_back(&listener); }

void ChangeDispatcher::publish(const ModelChanges& changes) {
  publish(changes.window);
  publish(changes.social);
}

// An index, not an iterator: a listener may subscribe another while it is
// told.
void ChangeDispatcher::publish(const WindowChanges& changes) {
  if (changes.empty()) return;
  for (std::size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->window_changed(changes);
}

void ChangeDispatcher::publish(const SocialChanges& changes) {
  if (changes.empty()) return;
  for (std::size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->social_changed(changes);
}

}  // namespace app::desktop
