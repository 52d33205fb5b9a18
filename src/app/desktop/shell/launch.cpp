// The end of the launch: the window and its panels are built once, the
// event pump starts, and then a preview mode or the launch update check
// decides when the first connection starts.
#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <utility>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/shell/construction.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/shell/preview.hpp"
#include "app/desktop/shell/startup_trace.hpp"
#include "app/platform/animation.hpp"

namespace app::desktop {
namespace {

void single_shot(AppDelegate* delegate, double seconds, std::function<void()> step) {
  QTimer::singleShot(int(seconds * 1000), delegate, std::move(step));
}

}  // namespace

std::optional<PreviewMode> preview_mode(const std::function<bool(const char*)>& is_set) {
  if (is_set("VALTRICE_PREVIEW_UPDATE")) return PreviewMode::Update;
  if (is_set("VALTRICE_PREVIEW_JOIN")) return PreviewMode::Join;
  if (is_set("VALTRICE_PREVIEW_TOAST")) return PreviewMode::Toast;
  return std::nullopt;
}

std::optional<PreviewMode> preview_mode_from_environment() {
  // Set means present, whatever the value, the empty one included.
  return preview_mode([](const char* name) { return std::getenv(name) != nullptr; });
}

void AppDelegate::did_finish_launching(QObject* application) {
  if (!qobject_cast<QApplication*>(application)) fatal("launch notification must belong to NSApplication");
  AppDelegateState& s = *state_;

  ModalWindow* window = build_main_window(*this);
  platform::View* content = window->content_view();
  if (!content) fatal("window must have a content view");
  startup_mark("main window");
  build_chat_area(*this, content);
  startup_mark("chat area");
  account_menu_.build(*this, content);
  account_menu_.refresh();
  social_.build_friends_panel(*this, overlays_, content);
  startup_mark("friends panel");
  join_.build_join_dialog(*this, overlays_, content);
  settings_.build_settings_panel(*this, content);
  update_.build_update_panel(*this, overlays_, content);
  startup_mark("join and update");
  connection_.build_connection_overlay(*this, overlays_, content);
  connection_.build_disconnect_warning(*this, overlays_, content);
  startup_mark("overlays");

  chat_.redraw_channel_views();
  account_menu_.show_account_portrait();
  startup_mark("first render");

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = window->frameGeometry();
    area.moveCenter(screen->availableGeometry().center());
    window->move(area.topLeft());
  }
  window->show();
  window->raise();
  window->activateWindow();
  s.window.set(window);
  startup_mark("shown");
  mark_first_expose(window);

  pump_.start(this);

  // Settings that cannot be written are told once, in the transcript,
  // after whatever change found out (it may be in the middle of a step);
  // a failure from before the window existed (the launch writes a setting)
  // is told now.
  defaults_.on_save_failure([this](const std::string& text) {
    QTimer::singleShot(0, this, [this, text] { chat_.tell_settings_failure(text); });
  });

  if (!run_preview()) start_launch_check();

  window->raise();
  window->activateWindow();
}

bool AppDelegate::run_preview() {
  const std::optional<PreviewMode> mode = preview_mode_from_environment();
  if (!mode) return false;
  // A preview never connects by itself and runs no update check.
  (void)connection_.take_first_connection();
  switch (*mode) {
    case PreviewMode::Update: single_shot(this, 0.35, [this] { update_.show_software_update(); }); break;
    case PreviewMode::Join:
      chat_.reveal_chrome();
      join_.show_join_channel();
      break;
    case PreviewMode::Toast:
      chat_.reveal_chrome();
      toasts_.show_samples();
      break;
  }
  return true;
}

void AppDelegate::start_launch_check() { launch_check_.start(this, sink_); }

}  // namespace app::desktop
