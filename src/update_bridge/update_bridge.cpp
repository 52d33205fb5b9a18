#include "update_bridge/update_bridge.hpp"

// Until the update engine exists no updater can start: the window then takes
// its no-updater path and connects at once.
namespace update_bridge {

UpdateController* valtrice_sparkle_create(std::weak_ptr<UpdateEventSink>) { return nullptr; }
void valtrice_sparkle_check(UpdateController*) {}
void valtrice_sparkle_primary_action(UpdateController*) {}
void valtrice_sparkle_dismiss(UpdateController*) {}
void valtrice_sparkle_destroy(UpdateController*) {}

}  // namespace update_bridge
