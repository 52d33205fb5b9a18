#pragma once

#include <functional>
#include <vector>

#include "app/connection/client_command.hpp"
#include "app/connection/client_event.hpp"
#include "chat/chat_channel.hpp"
#include "error/error.hpp"

namespace app::connection {

// Runs one whole session for a Connect command and returns when it is over:
// success once the session has sent its own stage 0, or the error that
// ended it. It borrows the thread's channel ends for its duration.
using SessionRunner = std::function<error::Result<void>(CommandReceiver& commands, EventSender& events,
                                                        bool fresh_login, std::vector<chat::ChatChannel> channels)>;

// The window's ends of the two channels.
struct ClientEnds {
  CommandSender commands;
  EventReceiver events;
};

// Creates both channels and the detached network thread "zo2-network" that
// runs `run_network_thread` with `run_session`; returns the window's ends.
// When the system cannot create the thread the program stops with "network
// thread must start: {}". Main thread, once, at start-up.
ClientEnds spawn_client(SessionRunner run_session);

// The thread's body: waits for commands while no session runs. Connect runs
// a session (an error becomes Failure then stage 0); SignOut deletes the
// stored web credentials (the sign-out's own Failure on error, then stage 0
// in every case);
// Shutdown, or the last command sender going away, ends the thread and
// releases both ends; a whisper (written as the session ended, before the
// window knew) comes back as its line and a WhisperFailed saying the
// connection closed; every other command is dropped unanswered.
// Network thread only.
void run_network_thread(CommandReceiver commands, EventSender events, const SessionRunner& run_session);

// Sends one event; when the window's end is gone the event is dropped and
// the caller carries on. Network thread only.
void send_event(EventSender& events, ClientEvent event);

}  // namespace app::connection
