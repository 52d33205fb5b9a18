#pragma once

#include <vector>

#include "app/desktop/model/social_change.hpp"
#include "app/desktop/model/window_change_fwd.hpp"

// How the model's change records reach the views that draw them: each area
// of the window subscribes once and is told every change, in the order the
// model answered, without anything in between. Main thread only.
namespace app::desktop {

struct ModelChanges;

// An area of the window that draws what the model says changed.
class ChangeListener {
 public:
  virtual ~ChangeListener() = default;
  virtual void window_changed(const WindowChanges&) {}
  virtual void social_changed(const SocialChanges&) {}
};

class ChangeDispatcher {
 public:
  // Listeners are told in the order they subscribed, for as long as the
  // dispatcher lives: they are the window's areas, which stay as long as
  // the window publishes changes.
  void subscribe(ChangeListener& listener);

  // The chat views' changes reach every listener before the social ones,
  // as a line about a whisper is written before its conversation changes.
  void publish(const ModelChanges& changes);
  void publish(const WindowChanges& changes);
  void publish(const SocialChanges& changes);

 private:
  std::vector<ChangeListener*> listeners_;
};

}  // namespace app::desktop
