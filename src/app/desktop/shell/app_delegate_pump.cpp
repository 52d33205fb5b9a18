// The event pump: on each tick (app_delegate_pump_timer.cpp says when) the
// window takes what the network thread reported and hands it on, in the
// order it was sent: a stage or a failure to the connection area, a chat
// event to the model, a notice to the transcript, a web login to the login
// window, which the shell keeps.
#include <memory>
#include <utility>
#include <vector>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/web_auth/login_backend.hpp"
#include "app/web_auth/web_authenticator.hpp"

namespace app::desktop {

void AppDelegate::poll_client() {
  chat_.update_composer_focus_ring(state_->window.get());
  // The receiver is borrowed only for each receive, so an applied event may
  // reach any part of the window. An ended network thread reads as an empty
  // channel: the window keeps its last state. The transcript and the
  // friends panel draw what the tick's events changed once, after them all.
  for (;;) {
    std::vector<connection::ClientEvent> waiting = std::move(state_->drained_events);
    if (!state_->events.borrow_mut()->try_recv_all(waiting)) break;
    for (connection::ClientEvent& event : waiting) apply_client_event(std::move(event));
    waiting.clear();
    state_->drained_events = std::move(waiting);
  }
  // The lines of every event drawn at once, those the bound took again
  // never.
  chat_.finish_transcript_change();
  social_.finish_redraws();
  chat_.expire_pending_joins();
  roster_.poll_pointer([this](platform::Point p) {
    return chat_.user_handle_at_point(p, state_->window ? state_->window->content_view() : nullptr);
  });
  const bool media_arrived = media::take_media_flag(*state_->media.flag);
  if (media_arrived && state_->model.social().open_conversation().has_value()) social_.render_conversation();
}

void AppDelegate::apply_client_event(connection::ClientEvent event) {
  if (const auto* stage = event.as<connection::ClientEvent::Stage>()) {
    connection_.apply_stage(stage->stage);
  } else if (auto* login = event.as<connection::ClientEvent::WebLogin>()) {
    open_web_login(std::move(*login));
  } else if (auto* chat_event = event.as<connection::ClientEvent::Chat>()) {
    // A called-off session runs on until it reads its Disconnect: what it
    // establishes on the way is nobody's to see.
    if (!connection_.current_session_cancelled()) apply_chat_event(std::move(chat_event->event));
  } else if (auto* failed_command = event.as<connection::ClientEvent::Notice>()) {
    append_transcript_entry(std::nullopt, TranscriptBody::Error{std::move(failed_command->text)});
  } else if (const auto* failure = event.as<connection::ClientEvent::Failure>()) {
    connection_.apply_failure(*failure);
  }
}

bool AppDelegate::web_login_answered() const {
  const std::unique_ptr<web_auth::WebLogin>& login = *state_->web_login.borrow();
  return login && !login->pending();
}

void AppDelegate::close_web_login() {
  std::unique_ptr<web_auth::WebLogin> login = std::move(*state_->web_login.borrow_mut());
  if (login) login->close();
}

void AppDelegate::open_web_login(connection::ClientEvent::WebLogin login) {
  // The network thread waits for this login's one answer, so an older
  // window is answered (cancelled) and closed first.
  close_web_login();
  // A sign-in the user called off is answered as the closed window would
  // answer it: no page opens over the offline state.
  if (connection_.current_session_cancelled()) {
    (void)std::move(login.reply).send(error::fail(error::Error::authentication_cancelled(web_auth::kCancelled)));
    return;
  }
  connection_.web_login_opened();
  // An address the web view cannot load is answered at once and opens no
  // window.
  std::unique_ptr<web_auth::WebLogin> opened = web_auth::login_backend()->open(login.url, std::move(login.reply));
  *state_->web_login.borrow_mut() = std::move(opened);
}

}  // namespace app::desktop
