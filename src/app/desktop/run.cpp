/*
 * Starts the program, runs its event loop and takes it down again. The deployment settings are
 * read first, then go to the network thread, whose two channel ends are placed in the state record
 * together with images, saved choices and restored tabs. The finished record moves into the
 * delegate, which is told of the launch just before the loop begins. Once the loop ends, the
 * window goes first, then the delegate, then the application.
 */
#include "app/desktop/run.hpp"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>

#include <fmt/core.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "app/connection/deployment_file.hpp"
#include "app/connection/network_thread.hpp"
#include "app/connection/session.hpp"
#include "app/connection/session_options.hpp"
#include "app/desktop/app_delegate.hpp"
#include "app/desktop/fatal.hpp"
#include "app/desktop/modal_window.hpp"
#include "app/desktop/settings.hpp"
#include "app/web_auth/web_engine.hpp"

namespace app::desktop {
namespace {

// Tooltips wait 550 milliseconds, as "NSInitialToolTipDelay" says.
class ToolTipDelayStyle : public QProxyStyle {
 public:
  // `QProxyStyle` takes ownership of the Fusion style created here and answers with it for every
  // hint but the wake-up delay.
  explicit ToolTipDelayStyle(int delay) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), delay_(delay) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return delay_;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }

 private:
  int delay_;
};

// On Linux the main thread's id equals the process id; any other thread has an id of its own.
bool on_main_thread() { return ::syscall(SYS_gettid) == ::getpid(); }

}  // namespace

int run(int argc, char** argv) {
  if (!on_main_thread()) fatal("AppKit must run on the main thread");
  // A deployment file that cannot be used stops the program before anything
  // else starts, display or no display.
  auto settings = connection::load_deployment_settings();
  if (!settings) {
    fmt::print(stderr, "{}\n", settings.error().message());
    return 1;
  }
  web_auth::prepare_web_engine();
  QApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Valtrice"));
  QCoreApplication::setApplicationName(QStringLiteral("Valtrice"));

  SettingsDefaults defaults;
  defaults.set_double(keys::tooltip_delay, 550.0);
  // The delay written just above is read back and cut to a whole number, so 550.0 becomes 550.
  // `QApplication` owns the style from here on.
  QApplication::setStyle(new ToolTipDelayStyle(int(defaults.double_for_key(keys::tooltip_delay))));

  // The network thread idles on its command channel before any image loads.
  connection::SessionOptions options;
  // The settings are moved out, so `settings` must not be read below this line.
  options.settings = std::move(*settings);
  connection::ClientEnds ends = connection::spawn_client(connection::session_runner(std::move(options)));

  auto state = std::make_unique<AppDelegateState>();
  state->commands = std::move(ends.commands);
  *state->events.borrow_mut() = std::move(ends.events);
  state->assets = load_assets();
  state->chat_background_index = chat_background_index(defaults, state->assets.chat_backgrounds.size());
  state->show_timestamps = read_bool_setting(defaults, keys::show_timestamps);
  state->show_join_leave = read_bool_setting(defaults, keys::show_join_leave);
  const std::string launch_time = state->time_formatter.format(QTime::currentTime());
  state->media_downloader = std::make_unique<media::Downloader>();
  *state->tabs.borrow_mut() = restore_open_channels(defaults, launch_time);
  *state->portraits.borrow_mut() = load_portrait_atlases();
  state->connection_deferred = true;
  state->launch_check_running = false;

  // `state` is empty after this move; the record is reached through `delegate.state()`.
  AppDelegate delegate(std::move(state), defaults);
  QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                   [&delegate] { delegate.application_will_terminate(); });
  delegate.did_finish_launching(&application);
  const int status = application.exec();
  // The window is deleted while the delegate and the application still exist, as both are
  // destroyed only when this function returns. A window already gone gives null, which `delete`
  // ignores.
  delete delegate.state().window.get();
  return status;
}

}  // namespace app::desktop
