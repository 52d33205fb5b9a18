// LiveChat::receive: one event per pass, queued events first.

#include <utility>

#include <fmt/format.h>

#include "chat/session/live_chat.hpp"
#include "native/model/debug_form.hpp"
#include "native/stream/environment.hpp"

namespace chat::session {

namespace {

using native::model::IncomingKind;
using native::model::incoming_if;

}  // namespace

error::Result<void> LiveChat::send_club_subscription() {
  if (connection_.buffered_bytes() != 0 || !club_subscription_) return {};
  const auto toon = *club_subscription_;
  club_subscription_.reset();
  if (native::stream::env_switch("ZO2_TRACE_NATIVE_ROUTES")) {
    native::stream::trace_line(fmt::format("club-subscribe program={:#x} region={} realm={} id={:#x}\n",
                                           toon.program_id, toon.region, toon.realm, toon.id));
  }
  auto request = protocol_.club_subscribe(0, toon);
  if (!request) return error::fail(request.error());
  return connection_.send_record(*request);
}

error::Result<ChatEvent> LiveChat::receive() {
  if (!pending_events_.empty()) {
    ChatEvent front = std::move(pending_events_.front());
    pending_events_.pop_front();
    return front;
  }
  if (auto subscribed = send_club_subscription(); !subscribed) return error::fail(subscribed.error());

  auto record = connection_.next_record();
  if (!record) return error::fail(record.error());
  const auto& message = record->message;
  const auto& route = record->route;
  if (route.slot == 4 && route.command == 4 && native::stream::env_switch("ZO2_TRACE_WHISPERS")) {
    native::stream::trace_line(fmt::format("whisper-temporary-presence-response bits={} payload={}\n",
                                           record->body_bits, native::model::debug_text(message)));
  }

  switch (native::model::incoming_kind(message)) {
    case IncomingKind::ClubInviteAction:
      return apply_invitation(*incoming_if<IncomingKind::ClubInviteAction>(message));
    case IncomingKind::ClubSearch:
      return apply_search_result(*incoming_if<IncomingKind::ClubSearch>(message));
    case IncomingKind::ClubInfo:
      return apply_club_info(*incoming_if<IncomingKind::ClubInfo>(message), route);
    case IncomingKind::ClubSummaries:
      return queue_group_updates(*incoming_if<IncomingKind::ClubSummaries>(message), true, route);
    case IncomingKind::ConferenceDescriptions: {
      const auto& page = *incoming_if<IncomingKind::ConferenceDescriptions>(message);
      ChatEvent::ConferenceDescriptions event;
      event.is_last = page.is_last;
      for (const auto& entry : page.entries) event.identifiers.push_back(entry.identifier);
      return ChatEvent(std::move(event));
    }
    case IncomingKind::ChatJoin:
      return apply_join_answer(*incoming_if<IncomingKind::ChatJoin>(message));
    case IncomingKind::ChatMembership:
      return apply_membership(*incoming_if<IncomingKind::ChatMembership>(message));
    case IncomingKind::ChatMessage:
      return apply_message(*incoming_if<IncomingKind::ChatMessage>(message), route);
    default:
      return ChatEvent(ChatEvent::Idle{route.slot, route.command});
  }
}

}  // namespace chat::session
