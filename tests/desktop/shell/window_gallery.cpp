#include "window_gallery.hpp"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QToolTip>

#include <functional>
#include <memory>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/shell/construction.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/store/settings.hpp"
#include "app/platform/animation.hpp"
#include "chat/chat_gallery.hpp"
#include "join/join_gallery.hpp"
#include "settings/settings_gallery.hpp"
#include "social/social_gallery.hpp"

using namespace app::desktop;
using app::connection::ConnectionStage;

namespace {

// An updater whose launch check never reports: the window stays as the
// launch left it, with no panel open and no connection.
class SilentUpdater : public Updater {
 public:
  update_bridge::UpdateController* create(std::weak_ptr<update_bridge::UpdateEventSink>) override {
    static char token;
    return reinterpret_cast<update_bridge::UpdateController*>(&token);
  }
  void check(update_bridge::UpdateController*) override {}
  void primary_action(update_bridge::UpdateController*) override {}
  void dismiss(update_bridge::UpdateController*) override {}
  void destroy(update_bridge::UpdateController*) override {}
};

void settle() {
  for (int i = 0; i < 40; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QTest::qWait(5);
  }
}

// An offer with Markdown notes: headings, a list with a nested item, a
// table, a struck-through word and a task list.
constexpr const char* kUpdateOffer =
    R"({"kind":"available","version":"0.1.19","title":"Valtrice 0.1.19","size":15728640,"notes_format":"markdown","notes":"## What's new\n\n- Joining a channel is **twice as fast**\n  - even right after a reconnect\n- ~~Slow~~ Quick start with many channels open\n- [x] Signed with the publisher's key\n- [ ] Delta updates\n\n| Area | Change |\n|---|---|\n| Roster | No flicker in large channels |\n| Settings | Backgrounds load at once |\n"})";

// The offer's notes are converted off the main thread; waits until they show.
void wait_for_offered_notes(AppDelegate& delegate) {
  const UpdatePanelController& update = delegate.update();
  for (int i = 0; i < 600 && !update.update_ui->notes->plain_text().startsWith(QStringLiteral("What")); ++i)
    QTest::qWait(5);
}

bool save(const QImage& image, const QString& path) {
  return image.convertToFormat(QImage::Format_RGB888).save(path, "PNG", 9);
}

// The content view as the screen shows it, with the tooltip on show (a
// window of its own) drawn over it.
QImage grab_with_tooltip(QWidget* content) {
  QImage shot = content->grab().toImage();
  if (!QToolTip::isVisible()) return shot;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible() || !top->inherits("QTipLabel")) continue;
    QPainter painter(&shot);
    painter.drawPixmap(top->pos() - content->mapToGlobal(QPoint(0, 0)), top->grab());
  }
  return shot;
}

// Shows a view's tooltip under its middle, as resting the pointer on it does.
void show_tooltip(QWidget* view) {
  QToolTip::showText(view->mapToGlobal(QPoint(view->width() / 2, view->height() - 6)), view->toolTip(), view);
}

}  // namespace

bool draw_window_shots(const QString& images, const QString& out) {
  app::platform::set_instant_animations(true);
  SettingsDefaults defaults(out + "/.window-gallery-settings.conf");
  defaults.set_integer(keys::chat_background_index, 1);
  auto state = std::make_unique<AppDelegateState>();
  state->assets = load_assets({(images + "/..").toStdString(), "/nonexistent", std::nullopt});
  state->chat_background_index = chat_background_index(defaults, state->assets.chat_backgrounds.size());
  *state->model.tabs_cell().borrow_mut() = restore_open_channels(defaults, "7:42 PM");
  // The silent launch check never answers: it must not end at its limit and
  // start a connection over the panels, however slowly the shots are drawn.
  state->launch_check_limit = std::chrono::hours(1);
  AppDelegate delegate(std::move(state), defaults, std::make_unique<SilentUpdater>());
  // Nor is a connection coming, as in a preview: the launch shows no
  // connecting state over the chat area.
  (void)delegate.connection().take_first_connection();
  delegate.did_finish_launching(qApp);
  AppDelegateState& s = delegate.state();
  ModalWindow* window = s.window.get();
  app::platform::View* content = window->content_view();

  // The chat area as it shows once the panels are gone.
  delegate.chat().chat_chrome->set_hidden(false);
  delegate.chat().chat_chrome->set_alpha(1);
  settle();
  bool ok = save(content->grab().toImage(), out + "/main-window.png");

  // One picture per panel, each opened over the chat area.
  const std::pair<const char*, std::function<void()>> panels[] = {
      {"account-menu", [&] { delegate.account_menu().toggle(); }},
      {"panel-friends", [&] { delegate.social().toggle_friends(); }},
      {"panel-join", [&] { delegate.join().begin_join(); }},
      {"panel-settings", [&] { delegate.settings().request_settings(); }},
      {"panel-update", [&] { delegate.update().show_software_update(); }},
      {"panel-connection", [&] { delegate.connection().show_progress(); }},
      {"connection-progress",
       [&] {
         // Third step, the bar caught up with the two steps done and
         // creeping toward the third's end.
         delegate.connection().show_progress();
         for (auto stage : {ConnectionStage::SigningIn, ConnectionStage::FindingGame, ConnectionStage::Connecting}) {
           delegate.connection().present_stage(stage);
         }
         for (int tick = 0; tick < 90; ++tick) delegate.connection().advance_progress();
       }},
      {"panel-disconnect-warning",
       [&] {
         delegate.connection().show_disconnect_warning(QStringLiteral("native Battle.net connection closed"));
         show_tooltip(delegate.connection().disconnect_warning_detail.get());
       }},
      {"update-available",
       [&] {
         delegate.update().show_software_update();
         delegate.update().receive_event(kUpdateOffer);
         wait_for_offered_notes(delegate);
       }},
      {"update-downloading",
       [&] {
         delegate.update().show_software_update();
         delegate.update().receive_event(kUpdateOffer);
         wait_for_offered_notes(delegate);
         delegate.update().receive_event(R"({"kind":"downloading","progress":0.42})");
       }},
  };
  for (const auto& [name, open] : panels) {
    open();
    settle();
    ok = save(grab_with_tooltip(content), out + "/" + name + ".png") && ok;
    QToolTip::hideText();
    delegate.account_menu().hide();
    for (std::size_t i = 0; i < kOverlayCount; ++i) {
      delegate.overlays().dismiss(OverlayKind(i), OverlayKind(i) == OverlayKind::DisconnectWarning);
    }
    settle();
    delegate.chat().chat_chrome->set_hidden(false);
    delegate.chat().chat_chrome->set_alpha(1);
  }

  // The settings panel page by page.
  ok = draw_settings_shots(delegate,
                           [&](const QString& name) {
                             settle();
                             return save(content->grab().toImage(), out + "/" + name + ".png");
                           }) &&
       ok;
  settle();
  delegate.chat().chat_chrome->set_hidden(false);
  delegate.chat().chat_chrome->set_alpha(1);
  ok = draw_social_shots(delegate, images, out) && ok;

  window->set_content_size(kMinimumContentSize);
  for (int i = 0; i < 200 && content->frame().width != kMinimumContentSize.width; ++i) settle();
  settle();
  ok = save(content->grab().toImage(), out + "/main-window-small.png") && ok;

  // A signed-in session at full size.
  window->set_content_size({1180, 780});
  for (int i = 0; i < 200 && content->frame().width != 1180; ++i) settle();
  ok = draw_chat_shots(delegate,
                       [&](const QString& name) {
                         delegate.chat().chat_chrome->set_hidden(false);
                         delegate.chat().chat_chrome->set_alpha(1);
                         settle();
                         return save(content->grab().toImage(), out + "/" + name + ".png");
                       }) &&
       ok;

  // The join dialog on a search, invitation cards and the account menu of
  // the signed-in user.
  ok = draw_join_shots(delegate,
                       [&](const QString& name) {
                         settle();
                         return save(content->grab().toImage(), out + "/" + name + ".png");
                       }) &&
       ok;

  delete window;
  QFile::remove(out + "/.window-gallery-settings.conf");
  return ok;
}
