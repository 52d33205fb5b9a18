#pragma once

#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/settings/chat_toggles.hpp"
#include "app/desktop/store/settings.hpp"
#include "fixture.hpp"

namespace desktop_test {

// Stands in for the update bridge at the level of its functions: hands out
// a handle or none, records what the window asks of it, and lets the test
// deliver update events to the window's sink.
class FakeUpdater : public app::desktop::Updater {
 public:
  struct Log {
    int creates = 0;
    int checks = 0;
    int dismisses = 0;
    int primary_actions = 0;
    int destroys = 0;
    std::weak_ptr<update_bridge::UpdateEventSink> sink;
  };

  FakeUpdater(std::shared_ptr<Log> log, bool give_handle, std::vector<std::string> events_while_creating)
      : log_(std::move(log)), give_handle_(give_handle), while_creating_(std::move(events_while_creating)) {}

  update_bridge::UpdateController* create(std::weak_ptr<update_bridge::UpdateEventSink> sink) override {
    ++log_->creates;
    log_->sink = sink;
    for (const std::string& e : while_creating_)
      if (auto s = sink.lock()) s->valtrice_sparkle_event(e);
    return give_handle_ ? handle() : nullptr;
  }
  void check(update_bridge::UpdateController* h) override { log_->checks += h == handle(); }
  void primary_action(update_bridge::UpdateController* h) override { log_->primary_actions += h == handle(); }
  void dismiss(update_bridge::UpdateController* h) override { log_->dismisses += h == handle(); }
  void destroy(update_bridge::UpdateController* h) override { log_->destroys += h == handle(); }

  static update_bridge::UpdateController* handle() {
    static char token;
    return reinterpret_cast<update_bridge::UpdateController*>(&token);
  }

 private:
  std::shared_ptr<Log> log_;
  bool give_handle_;
  std::vector<std::string> while_creating_;
};

// How a test launches the window.
struct LaunchOptions {
  // The updater: a handle, or none after these events.
  bool updater_handle = true;
  std::vector<std::string> events_while_creating;
  // Stored user settings before launch.
  std::function<void(app::desktop::Defaults&)> stored;
  // Chat background scenes "loaded" at start-up.
  int scenes = 0;
  // Or the images of this resource folder, loaded as start-up loads them.
  std::optional<std::string> resources;
  // The settings file of an earlier launch (a restart); empty for a new one.
  QString settings_file;
  // How long the launch check may hold the first connection; long, so that
  // a test's window starts no connection of its own while it runs.
  std::chrono::milliseconds launch_check_limit = std::chrono::hours(1);
  // The window as the user has it once signed in: the launch check over,
  // the session up and the connection overlay gone.
  bool signed_in = false;
};

// A window launched as start-up launches it, with the network thread's ends
// of the channels and a fake updater.
struct Launched {
  QTemporaryDir dir;
  QString settings_file;
  std::unique_ptr<app::desktop::SettingsDefaults> defaults;
  std::shared_ptr<FakeUpdater::Log> updates = std::make_shared<FakeUpdater::Log>();
  std::unique_ptr<app::desktop::AppDelegate> delegate;
  NetworkEnds network;

  explicit Launched(const LaunchOptions& options = {}) {
    app();
    settings_file = options.settings_file.isEmpty() ? dir.filePath("v.conf") : options.settings_file;
    defaults = std::make_unique<app::desktop::SettingsDefaults>(settings_file);
    if (options.stored) options.stored(*defaults);
    auto state = std::make_unique<app::desktop::AppDelegateState>();
    if (options.resources) state->assets = app::desktop::load_assets({options.resources, "/nonexistent", std::nullopt});
    for (int i = 0; i < options.scenes; ++i) {
      QImage pixels(8, 6, QImage::Format_RGB32);
      pixels.fill(QColor(20 * i, 40, 90));
      auto image = std::make_shared<app::platform::Image>(std::move(pixels));
      state->assets.chat_backgrounds.push_back({"Scene " + std::to_string(i), image});
    }
    state->chat_background_index =
        app::desktop::chat_background_index(*defaults, state->assets.chat_backgrounds.size());
    (void)state->model.set_transcript_options(app::desktop::stored_transcript_options(*defaults));
    *state->model.tabs_cell().borrow_mut() = app::desktop::restore_open_channels(*defaults, "1:00 PM");
    state->launch_check_limit = options.launch_check_limit;
    delegate = std::make_unique<app::desktop::AppDelegate>(
        std::move(state), *defaults,
        std::make_unique<FakeUpdater>(updates, options.updater_handle, options.events_while_creating));
    network = link_network(delegate->state());
    delegate->did_finish_launching(&app());
    if (options.signed_in) sign_in();
  }

  // The launch check ends, the first connection starts and reaches stage 5,
  // and the connection overlay goes as its transition ends; the commands
  // sent on the way are taken.
  void sign_in() {
    using app::connection::ClientEvent;
    using app::connection::ConnectionStage;
    if (state().launch_check_running) update_event(R"({"kind":"not_found"})");
    (void)network.events.send(ClientEvent::Stage{ConnectionStage::SigningIn});
    (void)network.events.send(ClientEvent::Stage{ConnectionStage::Connected});
    delegate->pump().tick();
    delegate->connection().finish_transition();
    settle();
    (void)commands();
  }
  ~Launched() { delete delegate->state().window.get(); }

  app::desktop::AppDelegateState& state() { return delegate->state(); }
  app::desktop::ChatWindowModel& model() { return delegate->model(); }
  app::desktop::AccountMenuController& account_menu() { return delegate->account_menu(); }
  app::desktop::ConnectionController& connection() { return delegate->connection(); }
  app::desktop::UpdatePanelController& update_panel() { return delegate->update(); }
  app::desktop::SocialController& social() { return delegate->social(); }
  app::desktop::JoinController& join_dialog() { return delegate->join(); }
  app::desktop::SettingsController& settings() { return delegate->settings(); }
  app::desktop::ChatController& chat_area() { return delegate->chat(); }
  app::desktop::RosterController& roster() { return delegate->roster(); }
  app::desktop::OverlayController& overlays() { return delegate->overlays(); }
  app::desktop::ModalWindow* window() { return state().window.get(); }
  app::platform::View* content() { return window()->content_view(); }
  bool open(app::desktop::OverlayKind kind) {
    const auto& o = overlays().views(kind);
    return o.overlay && !o.overlay->hidden();
  }

  // One update event from the updater.
  void update_event(const std::string& json) {
    if (auto sink = updates->sink.lock()) sink->valtrice_sparkle_event(json);
  }

  // The commands the window sent since the last call.
  std::vector<app::connection::ClientCommand> commands() {
    std::vector<app::connection::ClientCommand> out;
    while (auto c = network.commands.try_recv()) out.push_back(std::move(*c));
    return out;
  }
  int connects() {
    int n = 0;
    for (const auto& c : commands()) n += c.as<app::connection::ClientCommand::Connect>() != nullptr;
    return n;
  }
};

}  // namespace desktop_test
