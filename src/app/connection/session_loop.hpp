#pragma once

#include <chrono>
#include <functional>

#include "app/connection/client_event.hpp"
#include "chat/session/live_chat.hpp"
#include "error/error.hpp"

namespace app::connection {

// The connected half of a session. Each pass takes every waiting command,
// runs the keep-alive and the transport maintenance when due (both on the
// first pass, then 60 seconds after each returned), and one receive pass,
// whose event goes to the window as ClientEvent::Chat. Disconnect and
// SignOut end it with stage 0 and success (SignOut after the sign-out's
// own Failure when the saved sign-in stays); Shutdown, or the window's
// command sender gone, with Error::Transport "application closed"; any
// other error that ends it is returned, the chat session released without
// its close. However it ends, what the session still held for the window
// reaches it before it returns (ahead of Disconnect's and SignOut's stage
// 0): the received whispers held while the server was asked who wrote
// them, and the whispers still waiting for their addressee, as
// WhisperFailed (LiveChat::wind_up). Commands the session can refuse
// without harm come back to the window as ClientEvent::Notice. `now` is the monotonic clock of the two
// deadlines, read once a pass. The events of passes that follow each other
// without waiting for the server (a burst of records read at once) reach
// the window together, in order, in one hand-over; they are handed over
// before any wait and before the loop returns. Network thread only.
error::Result<void> run_session_loop(CommandReceiver& commands, EventSender& events, chat::session::LiveChat session,
                                     const std::function<std::chrono::steady_clock::time_point()>& now);

}  // namespace app::connection
