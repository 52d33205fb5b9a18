#pragma once

#include <functional>
#include <memory>

#include "update_bridge/update_error.hpp"

namespace update_bridge {

class UpdateDriver;

// What stands behind the bridge: it finds, fetches, verifies and installs
// updates, and reports each step through the driver's callbacks, where it
// also leaves its questions (install or dismiss) and its cancellation.
class UpdateEngine {
 public:
  virtual ~UpdateEngine() = default;
  // A check the user asked for. Reports "checking" first, or "focus" while
  // an update session is already under way. Main thread only.
  virtual void check_for_updates() = 0;
};

// Makes the engine for a new updater, reporting through `driver`; an error
// means no updater can run, for the reason given.
using UpdateEngineFactory = std::function<UpdateResult<std::unique_ptr<UpdateEngine>>(UpdateDriver& driver)>;

}  // namespace update_bridge
