#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "app/desktop/model/social_change.hpp"
#include "app/desktop/model/window_change.hpp"

// How the model's change records reach the views that draw them: each area
// of the window subscribes once and is told every change, in the order the
// model answered, without anything in between. Main thread only.
namespace app::desktop {

// What one event or one decision of the user changed: the chat views' part
// and the social part, each in the order it happened.
struct ModelChanges {
  WindowChanges window;
  SocialChanges social;
  bool empty() const { return window.empty() && social.empty(); }
};

// An area of the window that draws what the model says changed.
class ChangeListener {
 public:
  virtual ~ChangeListener() = default;
  virtual void window_changed(const WindowChanges&) {}
  virtual void social_changed(const SocialChanges&) {}
};

class ChangeDispatcher {
 public:
  // Listeners are told in the order they subscribed; one that goes away
  // unsubscribes first.
  void subscribe(ChangeListener& listener) { listeners_.push_back(&listener); }
  void unsubscribe(ChangeListener& listener) { std::erase(listeners_, &listener); }

  // The chat views' changes reach every listener before the social ones,
  // as a line about a whisper is written before its conversation changes.
  void publish(const ModelChanges& changes) {
    publish(changes.window);
    publish(changes.social);
  }
  void publish(const WindowChanges& changes) {
    if (changes.empty()) return;
    for (std::size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->window_changed(changes);
  }
  void publish(const SocialChanges& changes) {
    if (changes.empty()) return;
    for (std::size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->social_changed(changes);
  }

 private:
  std::vector<ChangeListener*> listeners_;
};

}  // namespace app::desktop
