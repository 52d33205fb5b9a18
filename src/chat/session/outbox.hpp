#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "chat/chat_event.hpp"
#include "error/error.hpp"

namespace chat::session {

// What one of the session's parts produced while handling a record or a
// command: events for the window and records for the server, each in the
// order they arose. The session queues the events and writes the records;
// the parts themselves touch neither the link nor the event queue.
struct Outbox {
  std::vector<ChatEvent> events;
  std::vector<std::vector<std::uint8_t>> records;
};

// What a command the session may refuse without harm gives: nothing, or a
// refusal for the user (nothing was written, the session goes on). Errors
// that end the session are the Result's own.
using Refusal = std::optional<error::Error>;

}  // namespace chat::session
