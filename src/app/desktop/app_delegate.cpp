#include "app/desktop/app_delegate.hpp"

#include <QApplication>
#include <QScreen>

#include <fmt/core.h>

#include <cstdio>
#include <expected>

#include "app/desktop/modal_window.hpp"
#include "app/desktop/pointer_button.hpp"
#include "app/desktop/roster_table.hpp"

namespace app::desktop {
namespace {

// The filter text holds at most this many characters.
constexpr qsizetype kFilterLimit = 64;

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

AppDelegate::AppDelegate(std::unique_ptr<AppDelegateState> state, Defaults& defaults)
    : state_(std::move(state)), defaults_(defaults) {}

AppDelegate::~AppDelegate() = default;

const ValtriceFieldEditor* AppDelegate::field_editor() {
  if (!state_->field_editor) field_editor::create_shared(state_->field_editor);
  return state_->field_editor.get();
}

void AppDelegate::perform(Action action, platform::View*) {
  switch (action) {
    case Action::pollClient:
      poll_client();
      break;
    case Action::clearRosterFilter:
      apply_roster_filter(QString());
      if (state_->roster) state_->roster->setFocus(Qt::OtherFocusReason);
      break;
    case Action::focusRoster:
      if (!any_overlay_visible() && state_->roster) state_->roster->setFocus(Qt::OtherFocusReason);
      break;
    default:
      // The remaining actions belong to the chat window, the social panels
      // and the update panel, which are built on top of this shell.
      break;
  }
}

void AppDelegate::did_finish_launching() {
  AppDelegateState& s = *state_;
  auto* window = new ModalWindow(this, {1180, 780});
  window->setWindowTitle(QStringLiteral("Valtrice"));
  window->content_view()->setMinimumSize(860, 600);
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = window->frameGeometry();
    area.moveCenter(screen->availableGeometry().center());
    window->move(area.topLeft());
  }
  window->show();
  window->raise();
  window->activateWindow();
  s.window.set(window);

  auto* timer = new QTimer(this);
  timer->setInterval(50);
  QObject::connect(timer, &QTimer::timeout, this, [this] { perform(Action::pollClient, nullptr); });
  timer->start();
  s.poll_timer.set(timer);
}

void AppDelegate::window_will_close() {
  send_command(connection::ClientCommand::Shutdown{});
  QCoreApplication::quit();
}

void AppDelegate::application_will_terminate() {
  // After a closed window this is the second Shutdown, which finds the
  // network thread gone and is dropped.
  send_command(connection::ClientCommand::Shutdown{});
}

void AppDelegate::send_command(connection::ClientCommand command) {
  // A refused command comes back; nothing is left to receive it.
  (void)state_->commands.send(std::move(command));
}

void AppDelegate::poll_client() {
  // The receiver is borrowed only for each receive, so an applied event may
  // reach any part of the window. An ended network thread reads as an empty
  // channel: the window keeps its last state.
  for (;;) {
    auto next = state_->events.borrow_mut()->try_recv();
    if (!next) break;
    apply_client_event(std::move(*next));
  }
  const bool media_arrived = media::take_media_flag(*state_->media.flag);
  if (media_arrived && state_->open_conversation.borrow()->has_value()) render_conversation();
}

void AppDelegate::apply_client_event(connection::ClientEvent event) {
  if (const auto* stage = event.as<connection::ClientEvent::Stage>()) {
    state_->stage = stage->stage;
  } else if (const auto* failure = event.as<connection::ClientEvent::Failure>()) {
    fmt::print(stderr, "connection-error {}\n", failure->text);
  } else if (auto* login = event.as<connection::ClientEvent::WebLogin>()) {
    // The web login window is not built yet. The network thread waits for
    // this answer without a time limit, so the login is answered as closing
    // that window answers it: cancelled.
    (void)std::move(login->reply)
        .send(std::unexpected(error::Error::authentication("Battle.net authentication was cancelled")));
  }
  // Chat events and notices are shown by the chat window, which is built on
  // top of this shell; until then they are dropped.
}

void AppDelegate::apply_roster_filter(QString text) {
  const bool same = *state_->roster_filter.borrow() == text;
  if (same) {
    update_channel_header();
    return;
  }
  *state_->roster_filter.borrow_mut() = std::move(text);
  reload_roster();
}

void AppDelegate::type_roster_filter(const QString& typed) {
  QString current = *state_->roster_filter.borrow();
  std::u32string points = current.toStdU32String();
  if (qsizetype(points.size()) >= kFilterLimit) return;
  for (char32_t c : typed.toStdU32String())
    if (!is_control(c)) points.push_back(c);
  if (qsizetype(points.size()) > kFilterLimit) points.resize(std::size_t(kFilterLimit));
  apply_roster_filter(QString::fromStdU32String(points));
}

void AppDelegate::set_roster_focus(bool on) {
  state_->roster_focused = on;
  if (platform::Box* frame = state_->roster_focus_frame.get()) {
    frame->set_border_color(on ? platform::Color{0.2, 0.66, 0.94, 1} : platform::Color::clear());
    frame->set_border_width(on ? 2 : 0);
  }
}

void AppDelegate::reload_roster() {
  state_->roster_reloading = true;
  if (RosterTable* roster = state_->roster.get()) roster->reload_data();
  state_->roster_reloading = false;
}

void AppDelegate::hide_roster_tooltip() { state_->tooltip_phase = 2; }

void AppDelegate::hide_account_menu() {}

void AppDelegate::update_channel_header() {
  // Until the chat window fills the header, only the composer rule applies:
  // enabled once connected with a joined current tab.
  platform::TextField* composer = state_->composer.get();
  if (!composer) return;
  const auto tabs = state_->tabs.borrow();
  const bool joined = state_->current_tab < tabs->size() && (*tabs)[state_->current_tab].slot.has_value();
  composer->set_enabled(state_->stage == connection::ConnectionStage::Connected && joined);
}

void AppDelegate::render_conversation() {}

void AppDelegate::style_background_tile(int, bool) {}

}  // namespace app::desktop
