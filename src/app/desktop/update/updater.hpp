#pragma once

#include <memory>

#include "update_bridge/update_bridge.hpp"

namespace app::desktop {

// The update bridge's functions as the window calls them. The program uses
// the bridge itself; tests stand in an updater of their own to drive the
// launch rules with scripted events. Main thread only.
class Updater {
 public:
  virtual ~Updater() = default;
  virtual update_bridge::UpdateController* create(std::weak_ptr<update_bridge::UpdateEventSink> sink) = 0;
  virtual void check(update_bridge::UpdateController* handle) = 0;
  virtual void primary_action(update_bridge::UpdateController* handle) = 0;
  virtual void dismiss(update_bridge::UpdateController* handle) = 0;
  virtual void destroy(update_bridge::UpdateController* handle) = 0;
};

// The updater behind the update bridge.
std::unique_ptr<Updater> bridge_updater();

}  // namespace app::desktop
