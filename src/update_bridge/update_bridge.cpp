/*
 * Supplies the two shorter ways to create an updater, both ending in the overload that takes an
 * engine factory.
 */
#include "update_bridge/update_bridge.hpp"

#include "update_bridge/network_engine.hpp"
#include "update_bridge/update_config.hpp"

namespace update_bridge {

UpdateController* valtrice_sparkle_create(std::weak_ptr<UpdateEventSink> sink) {
  return valtrice_sparkle_create(std::move(sink), build_update_config());
}

UpdateController* valtrice_sparkle_create(std::weak_ptr<UpdateEventSink> sink, const UpdateConfig& config) {
  // Capturing config by reference suffices because the factory is called during this creation and
  // not kept.
  return valtrice_sparkle_create(std::move(sink), UpdateEngineFactory([&config](UpdateDriver& driver) {
                                   return NetworkUpdateEngine::create(config, driver);
                                 }));
}

}  // namespace update_bridge
