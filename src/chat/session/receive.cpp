// LiveChat::receive: one event per pass, queued events first.

#include <utility>

#include <fmt/format.h>

#include "chat/session/live_chat.hpp"
#include "chat/session/roster.hpp"
#include "chat/session/whisper_names.hpp"
#include "error/try.hpp"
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
  if (native::stream::trace_switches().native_routes) {
    native::stream::trace_line(fmt::format("club-subscribe program={:#x} region={} realm={} id={:#x}\n",
                                           toon.program_id, toon.region, toon.realm, toon.id));
  }
  auto request = TRY(protocol_.club_subscribe(0, toon));
  return connection_.send_record(request);
}

std::vector<ChatEvent> LiveChat::presence_rosters() {
  std::vector<ChatEvent> rosters;
  for (const std::uint8_t slot : presence_.refresh_members(joined_)) {
    const auto& channel = joined_.at(slot);
    rosters.push_back(roster_snapshot(channel.members, slot, channel.complete));
  }
  return rosters;
}

ChatEvent LiveChat::friends_event() const { return ChatEvent::Friends{friend_snapshot(friends_, presence_)}; }

error::Result<ChatEvent> LiveChat::record_event(const native::client::ReceivedRecord& record, bool& at_once) {
  const auto& message = record.message;
  const auto& route = record.route;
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
    case IncomingKind::ChatJoin: {
      auto event = apply_join_answer(*incoming_if<IncomingKind::ChatJoin>(message));
      at_once = !event || event->as<ChatEvent::JoinFailed>() != nullptr;
      return event;
    }
    case IncomingKind::ChatMembership:
      return apply_membership(*incoming_if<IncomingKind::ChatMembership>(message));
    case IncomingKind::ChatMessage:
      return apply_message(*incoming_if<IncomingKind::ChatMessage>(message), route);
    case IncomingKind::ChatWhisper: {
      const auto& whisper = *incoming_if<IncomingKind::ChatWhisper>(message);
      return ChatEvent(ChatEvent::Whisper{std::string(split_discriminator(whisper.peer.name)), whisper.body, false});
    }
    case IncomingKind::ChatWhisperEcho:
      return apply_whisper_echo(*incoming_if<IncomingKind::ChatWhisperEcho>(message), route);
    case IncomingKind::Friends:
      apply_friend_updates(friends_, incoming_if<IncomingKind::Friends>(message)->updates);
      return friends_event();
    case IncomingKind::FriendToons:
      apply_friend_toons(friends_, *incoming_if<IncomingKind::FriendToons>(message));
      return friends_event();
    case IncomingKind::AccountBlocks:
      merge_account_blocks(blocked_, *incoming_if<IncomingKind::AccountBlocks>(message));
      return ChatEvent(ChatEvent::BlockedAccounts{block_snapshot(blocked_)});
    default:
      return ChatEvent(ChatEvent::Idle{route.slot, route.command});
  }
}

error::Result<ChatEvent> LiveChat::receive() {
  if (!pending_events_.empty()) {
    ChatEvent front = std::move(pending_events_.front());
    pending_events_.pop_front();
    return front;
  }
  TRY(send_club_subscription());

  auto record = TRY(connection_.next_record());
  const auto& route = record.route;
  if (route.slot == 4 && route.command == 4 && native::stream::trace_switches().whispers) {
    native::stream::trace_line(fmt::format("whisper-temporary-presence-response bits={} payload={}\n",
                                           record.body_bits, native::model::debug_text(record.message)));
  }
  const bool friends_may_have_changed = presence_.observe(record.message);

  bool at_once = false;
  auto event = record_event(record, at_once);
  if (!event || at_once) return event;

  // Follow-ups, queued behind what the record itself queued.
  TRY(dispatch_record(record.message));
  for (auto& roster : presence_rosters()) pending_events_.push_back(std::move(roster));
  presence_.collect_requests(joined_, friends_);
  TRY(presence_.send_requests(connection_, protocol_));
  if (friends_may_have_changed && !friends_.empty()) {
    if (event->as<ChatEvent::Idle>() != nullptr) {
      event = friends_event();
    } else {
      pending_events_.push_back(friends_event());
    }
  }
  return event;
}

}  // namespace chat::session
