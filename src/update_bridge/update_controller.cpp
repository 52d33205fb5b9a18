/*
 * Ties one driver and one engine to the handle the window holds. Checks go to the engine, while
 * primary actions and dismissals go to the driver. Creation makes the driver first, because the
 * engine factory needs a reference to it.
 */
#include <utility>

#include "update_bridge/update_bridge.hpp"
#include "update_bridge/update_driver.hpp"

namespace update_bridge {

// The driver outlives the engine: the engine's answers stored in the driver
// point into the engine, and are dropped with it before anything else.
struct UpdateController {
  std::unique_ptr<UpdateDriver> driver;
  std::unique_ptr<UpdateEngine> engine;

  ~UpdateController() { engine.reset(); }
};

UpdateController* valtrice_sparkle_create(std::weak_ptr<UpdateEventSink> sink, const UpdateEngineFactory& make_engine) {
  auto controller = std::make_unique<UpdateController>();
  controller->driver = std::make_unique<UpdateDriver>(std::move(sink));
  // Begins as a failure with an empty description, so an empty factory takes the failure path
  // below, where the empty text is passed on as null.
  UpdateResult<std::unique_ptr<UpdateEngine>> engine = update_failure("");
  if (make_engine) engine = make_engine(*controller->driver);
  if (!engine) {
    controller->driver->show_start_failure(engine.error().description.empty() ? nullptr : &engine.error());
    return nullptr;
  }
  controller->engine = std::move(*engine);
  // Ownership passes to the caller here, to be ended by valtrice_sparkle_destroy; on the failure
  // path the controller is freed on return.
  return controller.release();
}

void valtrice_sparkle_check(UpdateController* handle) {
  if (handle != nullptr) handle->engine->check_for_updates();
}

void valtrice_sparkle_primary_action(UpdateController* handle) {
  if (handle != nullptr) handle->driver->perform_primary_action();
}

void valtrice_sparkle_dismiss(UpdateController* handle) {
  if (handle != nullptr) handle->driver->dismiss();
}

void valtrice_sparkle_destroy(UpdateController* handle) { delete handle; }

}  // namespace update_bridge
