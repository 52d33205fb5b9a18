#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/connection/thread_queue.hpp"
#include "app/connection/client_command.hpp"
#include "app/connection/connection_stage.hpp"
#include "app/connection/login_page_address.hpp"
#include "app/connection/oneshot.hpp"
#include "app/connection/signed_in_account.hpp"
#include "bgs/model/secret_bytes.hpp"
#include "chat/chat_event.hpp"
#include "error/error.hpp"

namespace app::connection {

// The login window's one answer to a web login: the ticket, or why there is none.
using WebLoginResult = error::Result<bgs::model::SecretBytes>;
// The login window's end of the reply channel of `ClientEvent::WebLogin`.
using WebLoginReply = OneshotSender<WebLoginResult>;

// What the network thread tells the window. An error crosses as its display
// text with the plain facts the window decides on (Failure), never as the
// error object.
struct ClientEvent {
  struct Stage {
    ConnectionStage stage = ConnectionStage::Offline;
    // With stage 2, the account the logon signed in, when the service
    // named it.
    std::optional<SignedInAccount> account = std::nullopt;
  };
  // The service issued a web challenge: show the page, answer on `reply`.
  struct WebLogin {
    LoginPageAddress url;
    WebLoginReply reply;
  };
  struct Chat {
    chat::ChatEvent event;
  };
  // A command failed without ending the session (a whisper refused for a
  // protocol reason, an answer to a group invitation): the error's text,
  // which the window shows as an error line, not as one of its own notices.
  struct Notice {
    std::string text;
  };
  // The error that ended a session or a sign-out: its display text, which
  // is only shown, and what the window decides on, its kind, whether the
  // user's own cancel of the sign-in ended it, and whether it is the
  // sign-out's own (the saved sign-in could not be removed) rather than a
  // session's.
  struct Failure {
    std::string text;
    error::ErrorKind kind = error::ErrorKind::Transport;
    bool cancelled = false;
    bool sign_out = false;

    // Example: of(Error::authentication_cancelled("Battle.net authentication
    // was cancelled")) is {"authentication error: Battle.net authentication
    // was cancelled", Authentication, true, false}.
    static Failure of(const error::Error& error) { return {error.message(), error.kind(), error.is_cancelled()}; }
    // The same, of a sign-out that left the saved sign-in where it was.
    static Failure of_sign_out(const error::Error& error) {
      Failure failure = of(error);
      failure.sign_out = true;
      return failure;
    }
  };

  // The kinds in tag order.
  using Value = std::variant<Stage, WebLogin, Chat, Notice, Failure>;
  Value value;

  template <class Kind>
    requires std::constructible_from<Value, Kind&&> && (!std::same_as<std::decay_t<Kind>, ClientEvent>)
  ClientEvent(Kind&& kind) : value(std::forward<Kind>(kind)) {}
  // The kind built in place from its fields, so that a large payload is
  // moved once. Example: ClientEvent(std::in_place_type<Chat>, std::move(e)).
  template <class Kind, class... Fields>
  explicit ClientEvent(std::in_place_type_t<Kind> kind, Fields&&... fields)
      : value(kind, std::forward<Fields>(fields)...) {}

  // The kind's payload, or null.
  template <class Kind>
  const Kind* as() const {
    return std::get_if<Kind>(&value);
  }
  template <class Kind>
  Kind* as() {
    return std::get_if<Kind>(&value);
  }
};

using EventSender = Sender<ClientEvent>;
using EventReceiver = Receiver<ClientEvent>;

}  // namespace app::connection
