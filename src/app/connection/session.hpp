#pragma once

#include <vector>

#include "app/connection/client_event.hpp"
#include "app/connection/network_thread.hpp"
#include "app/connection/session_options.hpp"
#include "chat/chat_channel.hpp"
#include "error/error.hpp"

namespace app::connection {

// At most this many channels are opened when a session starts.
inline constexpr std::size_t kMaxStartChannels = 7;

// The channels a session opens: repeats dropped (private names compared
// byte for byte), the public channel 1033 when none is left, at most seven.
// Any thread.
// Example: [Private "a", Private "A", Private "a"] gives [Private "a",
// Private "A"]; [] gives [Public 1033].
std::vector<chat::ChatChannel> normalise_channels(std::vector<chat::ChatChannel> channels);

// One whole session for a Connect command: the protocol metadata, the
// Game Service logon (a web challenge goes to the window as
// ClientEvent::WebLogin) with the stored or fresh web credentials, new
// credentials stored, the bootstrap, the chat server's handshake and
// protection, the chat session with its channels, stages 1 to 5 on the
// way, and then the connected loop until the session ends. Returns the
// loop's result, or the error that ended start-up (start-up sends no stage
// then: the network thread reports it). Commands stay unread until the
// loop starts. Network thread only.
error::Result<void> run_session(CommandReceiver& commands, EventSender& events, bool fresh_login,
                                std::vector<chat::ChatChannel> channels, const SessionOptions& options);

// `run_session` with these options, for `spawn_client`.
SessionRunner session_runner(SessionOptions options);

}  // namespace app::connection
