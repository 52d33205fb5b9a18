// The bridge functions over a fake engine: what reaches the engine and the
// driver, and what a failed start leaves behind.

#include <gtest/gtest.h>

#include <memory>

#include "recording_sink.hpp"
#include "update_bridge/update_bridge.hpp"
#include "update_bridge/update_driver.hpp"

namespace update_bridge {
namespace {

using update_test::RecordingSink;

// A stand-in engine at the level of driver callbacks: a check offers one
// update; installing it reports "ready"; relaunching reports "installing".
struct FakeEngine : UpdateEngine {
  // The count lives outside the engine, in the fixture, so it can still be read once the engine
  // has been destroyed.
  explicit FakeEngine(UpdateDriver& d, int* destroyed) : driver(d), destroyed(destroyed) {}
  ~FakeEngine() override { ++*destroyed; }
  void check_for_updates() override {
    ++checks;
    // The offer on the next line drops this cancellation in the driver, so a dismiss after the
    // check goes to the offer's reply instead.
    driver.show_user_initiated_update_check([this] { driver.dismiss_update_installation(); });
    driver.show_update_found({"2.0"}, [this](UpdateChoice c) {
      // Any choice but Dismiss counts as accepting. The first primary action thus leads to
      // "ready", and the reply stored there turns the second into "installing".
      if (c == UpdateChoice::Dismiss) return driver.dismiss_update_installation();
      driver.show_ready_to_install_and_relaunch([this](UpdateChoice) { driver.show_installing_update(); });
    });
  }
  UpdateDriver& driver;
  int* destroyed;
  int checks = 0;
};

struct BridgeTest : ::testing::Test {
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  int destroyed = 0;
  // Borrowed from the controller: null until create() has run, and dangling once the handle is
  // destroyed.
  FakeEngine* engine = nullptr;

  UpdateController* create() {
    return valtrice_sparkle_create(sink, UpdateEngineFactory([this](UpdateDriver& d) {
                                     auto made = std::make_unique<FakeEngine>(d, &destroyed);
                                     // The pointer has to be taken before the move, which leaves
                                     // `made` empty.
                                     engine = made.get();
                                     return UpdateResult<std::unique_ptr<UpdateEngine>>(std::move(made));
                                   }));
  }
};

TEST_F(BridgeTest, NullHandlesDoNothing) {
  valtrice_sparkle_check(nullptr);
  valtrice_sparkle_primary_action(nullptr);
  valtrice_sparkle_dismiss(nullptr);
  valtrice_sparkle_destroy(nullptr);
  EXPECT_TRUE(sink->texts.empty());
}

// A factory that returns a failure must yield a null handle, with its reason sent to the sink
// once, so the caller has nothing to destroy.
TEST_F(BridgeTest, AnEngineThatCannotStartGivesOneErrorAndNoHandle) {
  UpdateController* handle = valtrice_sparkle_create(
      sink, UpdateEngineFactory([](UpdateDriver&) -> UpdateResult<std::unique_ptr<UpdateEngine>> {
        return update_failure("Software updates are not configured for this build.");
      }));
  EXPECT_EQ(handle, nullptr);
  ASSERT_EQ(sink->texts.size(), 1u);
  EXPECT_EQ(sink->last(),
            (nlohmann::json{{"kind", "error"}, {"message", "Software updates are not configured for this build."}}));
}

TEST_F(BridgeTest, CheckPrimaryAndDismissReachTheEngineThroughTheDriver) {
  UpdateController* handle = create();
  ASSERT_NE(handle, nullptr);
  // Creating the controller starts no check by itself; the first event comes with the explicit
  // call below.
  EXPECT_TRUE(sink->texts.empty());
  valtrice_sparkle_check(handle);
  EXPECT_EQ(engine->checks, 1);
  valtrice_sparkle_primary_action(handle);
  valtrice_sparkle_primary_action(handle);
  EXPECT_EQ(sink->kinds(), (std::vector<std::string>{"checking", "available", "ready", "installing"}));

  valtrice_sparkle_check(handle);
  valtrice_sparkle_dismiss(handle);
  valtrice_sparkle_dismiss(handle);
  EXPECT_EQ(sink->kinds().back(), "dismissed");
  // Four events from the first round, then "checking", "available" and one "dismissed" make seven.
  // The second dismiss finds no reply left and adds nothing.
  EXPECT_EQ(sink->texts.size(), 7u);

  valtrice_sparkle_destroy(handle);
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace update_bridge
