#include "app/desktop/shell/run.hpp"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>

#include <fmt/core.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>

#include "app/connection/deployed_session.hpp"
#include "app/connection/network_thread.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/model/fatal.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/settings/chat_toggles.hpp"
#include "app/desktop/store/settings.hpp"
#include "app/desktop/shell/startup_trace.hpp"
#include "app/desktop/shell/termination.hpp"

namespace app::desktop {
namespace {

// Tooltips wait 550 milliseconds, as "NSInitialToolTipDelay" says.
class ToolTipDelayStyle : public QProxyStyle {
 public:
  explicit ToolTipDelayStyle(int delay) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), delay_(delay) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return delay_;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }

 private:
  int delay_;
};

bool on_main_thread() { return ::syscall(SYS_gettid) == ::getpid(); }

// After the event loop: the last command sender goes, which ends the network
// thread once its session has closed; waits a bounded time for it to release
// its end, so no session is cut off mid-close by the process exiting.
void wait_for_network_thread(AppDelegateState& state) {
  { [[maybe_unused]] auto gone = std::move(state.commands); }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    auto event = state.events.borrow_mut()->try_recv();
    if (!event && event.error() == connection::TryRecvError::Disconnected) return;
    if (!event) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

int run(int argc, char** argv) {
  startup_mark("run");
  if (!on_main_thread()) fatal("AppKit must run on the main thread");
  // A deployment file that cannot be used stops the program before anything
  // else starts, display or no display.
  auto sessions = connection::deployed_session_runner();
  if (!sessions) {
    fmt::print(stderr, "{}\n", sessions.error().message());
    return 1;
  }
  QApplication application(argc, argv);
  startup_mark("application");
  QCoreApplication::setOrganizationName(QStringLiteral("Valtrice"));
  QCoreApplication::setApplicationName(QStringLiteral("Valtrice"));

  SettingsDefaults defaults;
  defaults.set_double(keys::tooltip_delay, 550.0);
  QApplication::setStyle(new ToolTipDelayStyle(int(defaults.double_for_key(keys::tooltip_delay))));

  // The network thread idles on its command queue before any image loads.
  connection::ClientEnds ends = connection::spawn_client(std::move(*sessions));

  auto state = std::make_unique<AppDelegateState>();
  state->commands = std::move(ends.commands);
  *state->events.borrow_mut() = std::move(ends.events);
  startup_mark("network thread");
  state->assets = load_assets();
  startup_mark("assets");
  state->chat_background_index = chat_background_index(defaults, state->assets.chat_backgrounds.size());
  (void)state->model.set_transcript_options(stored_transcript_options(defaults));
  const std::string launch_time = state->time_formatter.format(QTime::currentTime());
  state->media_downloader = std::make_unique<media::Downloader>();
  state->model.restore_tabs(restore_open_channels(defaults, launch_time));
  *state->portraits.borrow_mut() = load_portrait_atlases();
  startup_mark("portraits");
  state->launch_check_running = false;

  AppDelegate delegate(std::move(state), defaults);
  QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                   [&delegate] { delegate.application_will_terminate(); });
  quit_on_termination_signals(&application);
  delegate.did_finish_launching(&application);
  const int status = application.exec();
  // A session waiting for a web login would wait for ever: it is told the
  // login was cancelled.
  delegate.web_login().close_web_login();
  wait_for_network_thread(delegate.state());
  delete delegate.state().window.get();
  return settle_before_teardown(status);
}

}  // namespace app::desktop
