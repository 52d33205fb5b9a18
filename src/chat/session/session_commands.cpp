// The commands the session hands to its parts: whispers and groups. Each
// part fills an outbox; the session writes its records and queues its
// events.

#include <utility>

#include "chat/session/live_chat.hpp"
#include "chat/white_space.hpp"
#include "error/try.hpp"

namespace chat::session {

error::Result<Refusal> LiveChat::send_whisper(WhisperTarget target, const WhisperPartner& peer, std::string_view text) {
  const std::string_view body = trim_white_space(text);
  if (body.empty()) return Refusal(error::Error::native_protocol("whisper body cannot be empty"));
  // A text the request cannot carry is refused here, before anything is
  // asked or parked: found only when the addressee is known, it would cost
  // the other parked whispers the session.
  if (auto bound = protocol_.chat_whisper(native::model::WhisperTarget::Presence{0}, body); !bound) {
    return Refusal(std::move(bound.error()));
  }
  Outbox out;
  auto sent = whispers_.send(target, peer, body, whisper_context(), out);
  return settle(std::move(sent), out);
}

std::vector<ChatEvent> LiveChat::give_up_parked_whispers() {
  Outbox out;
  whispers_.give_up_pending(whisper_context(), out);
  return std::move(out.events);
}

error::Result<Refusal> LiveChat::answer_group_invitation(std::uint32_t group_id, bool accept) {
  Outbox out;
  Refusal refusal = groups_.answer(group_id, accept, protocol_, out);
  return settle(error::Result<Refusal>(std::move(refusal)), out);
}

error::Result<void> LiveChat::search_groups(std::string_view text) {
  Outbox out;
  groups_.search(text, protocol_, out);
  return settle(error::Result<void>(), out);
}

}  // namespace chat::session
