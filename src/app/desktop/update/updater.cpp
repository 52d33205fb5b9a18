/*
 * Forwards the Updater interface to the update bridge's free functions, one call each, and hands
 * that forwarder out through bridge_updater.
 */
#include "app/desktop/update/updater.hpp"

namespace app::desktop {
namespace {

// Keeps no state: the handle from create names the updater, and the caller must give it back
// through destroy.
class BridgeUpdater : public Updater {
 public:
  update_bridge::UpdateController* create(std::weak_ptr<update_bridge::UpdateEventSink> sink) override {
    return update_bridge::valtrice_sparkle_create(std::move(sink));
  }
  void check(update_bridge::UpdateController* h) override { update_bridge::valtrice_sparkle_check(h); }
  void primary_action(update_bridge::UpdateController* h) override {
    update_bridge::valtrice_sparkle_primary_action(h);
  }
  void dismiss(update_bridge::UpdateController* h) override { update_bridge::valtrice_sparkle_dismiss(h); }
  void destroy(update_bridge::UpdateController* h) override { update_bridge::valtrice_sparkle_destroy(h); }
};

}  // namespace

std::unique_ptr<Updater> bridge_updater() { return std::make_unique<BridgeUpdater>(); }

}  // namespace app::desktop
