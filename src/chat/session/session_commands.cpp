// The commands the session hands to its parts: whispers and groups. Each
// part fills an outbox; the session writes its records and queues its
// events.

#include <iterator>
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
  const std::size_t parked = whispers_.pending().size();
  auto sent = whispers_.send(target, peer, body, whisper_context(), out);
  if (auto written = flush(out); !written) {
    // The connection broke under it: shown as written, and told failed
    // when the session ends (a parked one among the others), not lost with
    // it.
    for (auto& event : out.events) pending_events_.push_back(std::move(event));
    if (sent && !*sent && whispers_.pending().size() == parked) {
      pending_events_.push_back(
          ChatEvent::WhisperFailed{peer, std::string(body), std::string(ChatEvent::WhisperFailed::kConnectionClosed)});
    }
    return error::fail(std::move(written.error()));
  }
  return settle(std::move(sent), out);
}

std::vector<ChatEvent> LiveChat::wind_up() {
  std::vector<ChatEvent> events(std::make_move_iterator(pending_events_.begin()),
                                std::make_move_iterator(pending_events_.end()));
  pending_events_.clear();
  Outbox out;
  whispers_.wind_up(whisper_context(), out);
  for (ChatEvent& event : out.events) events.push_back(std::move(event));
  return events;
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
