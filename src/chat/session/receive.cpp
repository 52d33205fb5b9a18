// Where each kind of record is acted on, while establishing and in the
// receive pass alike, and LiveChat::receive: one event per pass, queued
// events first.
//
// A channel line has a second way in, and only that kind: while
// nothing_to_follow_up() holds (no event queued ahead of it, no whisper
// held or waiting, no line of ours waiting for its copy, presence with
// nothing to ask), a line is nothing but its event, and the network loop
// takes the lines already arrived in a run (take_arrived_lines,
// channel_messages.cpp), as a pass per line was a good part of a busy
// session's cost. When it does not hold, the line comes here, where the
// pass does the rest first. Both ways build the event with arrived_line, so
// a line reads the same whichever way it came.

#include <utility>

#include <fmt/format.h>

#include "chat/session/live_chat.hpp"
#include "chat/session/live_chat_progress.hpp"
#include "chat/session/roster.hpp"
#include "chat/session/whisper_names.hpp"
#include "error/try.hpp"
#include "native/model/debug_form.hpp"
#include "native/stream/environment.hpp"
#include "native/stream/routes.hpp"

namespace chat::session {

namespace {

using native::model::incoming_if;
using native::model::IncomingKind;

}  // namespace

std::vector<ChatEvent> LiveChat::presence_rosters() {
  std::vector<ChatEvent> rosters;
  for (const std::uint8_t slot : presence_.refresh_members(joined_)) {
    auto& channel = joined_.at(slot);
    rosters.push_back(roster_snapshot(channel.members, channel.order, slot, channel.complete));
  }
  return rosters;
}

ChatEvent LiveChat::friends_event() const { return ChatEvent::Friends{friend_snapshot(friends_, presence_)}; }

WhisperContext LiveChat::whisper_context() {
  return WhisperContext{protocol_, presence_.directory(), presence_, friends_, echoes_, environment_.monotonic_now};
}

error::Result<void> LiveChat::flush(Outbox& out) {
  for (const auto& record : out.records) TRY(link_->send_record(record));
  out.records.clear();
  return {};
}

template <class T>
error::Result<T> LiveChat::settle(error::Result<T> result, Outbox& out) {
  // Records built before a failure were written before it; a write that
  // fails first is the failure.
  TRY(flush(out));
  for (auto& event : out.events) pending_events_.push_back(std::move(event));
  out.events.clear();
  return result;
}

template error::Result<void> LiveChat::settle(error::Result<void>, Outbox&);
template error::Result<Refusal> LiveChat::settle(error::Result<Refusal>, Outbox&);
template error::Result<ChatEvent> LiveChat::settle(error::Result<ChatEvent>, Outbox&);

error::Result<std::optional<ChatEvent>> LiveChat::take_record(native::client::ReceivedRecord& record,
                                                              Progress* progress, bool& at_once, Outbox& out) {
  const auto& message = record.message;
  const auto& route = record.route;
  const ChatEvent idle = ChatEvent::Idle{route.slot, route.command};
  // Whispers and group records are not acted on before the session exists.
  const bool connected = progress == nullptr;
  switch (native::model::incoming_kind(message)) {
    case IncomingKind::ChatJoin: {
      const auto& answer = *incoming_if<IncomingKind::ChatJoin>(message);
      if (!connected) {
        at_once = !answer.success;
        return establishing_join_answer(answer, *progress, out);
      }
      auto event = TRY(apply_join_answer(answer));
      at_once = event.as<ChatEvent::JoinFailed>() != nullptr;
      return event;
    }
    case IncomingKind::CacheStreamItems:
      if (!connected) {
        progress->cache_answered = true;
        return std::nullopt;
      }
      return idle;
    case IncomingKind::ConferenceDescriptions: {
      const auto& page = *incoming_if<IncomingKind::ConferenceDescriptions>(message);
      if (!connected && page.is_last) progress->last_conference_page = true;
      ChatEvent::ConferenceDescriptions event;
      event.is_last = page.is_last;
      for (const auto& entry : page.entries) event.identifiers.push_back(entry.identifier);
      return ChatEvent(std::move(event));
    }
    case IncomingKind::ChannelList:
      if (!connected) progress->channel_list_seen = true;
      return idle;
    case IncomingKind::ChatMembership: {
      auto events = apply_membership(*incoming_if<IncomingKind::ChatMembership>(message), connected);
      for (std::size_t i = 1; i < events.size(); ++i) out.events.push_back(std::move(events[i]));
      return std::move(events.front());
    }
    case IncomingKind::ChatMessage: return line_event(*incoming_if<IncomingKind::ChatMessage>(record.message), route);
    case IncomingKind::ToonList: {
      if (connected || progress->selection_sent) return idle;
      const auto& list = *incoming_if<IncomingKind::ToonList>(message);
      if (list.displays.empty()) {
        return error::fail(error::Error::native_protocol("the account has no selectable ZO2 toon"));
      }
      const auto& first = list.displays.front();
      out.records.push_back(TRY(protocol_.toon_select(first.name, first.realm, progress->settings)));
      progress->selection_sent = true;
      return std::nullopt;
    }
    case IncomingKind::ToonSelected:
      if (connected) return idle;
      progress->confirmed_toon = incoming_if<IncomingKind::ToonSelected>(message)->handle;
      progress->selection_confirmed = true;
      return std::nullopt;
    case IncomingKind::Friends:
      apply_friend_updates(friends_, incoming_if<IncomingKind::Friends>(message)->updates);
      return friends_event();
    case IncomingKind::FriendToons:
      apply_friend_toons(friends_, *incoming_if<IncomingKind::FriendToons>(message));
      return friends_event();
    case IncomingKind::AccountBlocks:
      merge_account_blocks(blocked_, *incoming_if<IncomingKind::AccountBlocks>(message));
      return ChatEvent(ChatEvent::BlockedAccounts{block_snapshot(blocked_)});
    case IncomingKind::ClubInviteAction:
      if (!connected) return idle;
      return groups_.on_invitation(*incoming_if<IncomingKind::ClubInviteAction>(message), protocol_, out);
    case IncomingKind::ClubSearch:
      if (!connected) return idle;
      return groups_.on_search_result(*incoming_if<IncomingKind::ClubSearch>(message), protocol_, out);
    case IncomingKind::ClubInfo:
      if (!connected) return idle;
      return groups_.on_club_info(*incoming_if<IncomingKind::ClubInfo>(message), route, protocol_, out);
    case IncomingKind::ClubSummaries:
      if (!connected) return idle;
      return groups_.on_summaries(*incoming_if<IncomingKind::ClubSummaries>(message), route, out);
    case IncomingKind::ChatWhisper: {
      if (!connected) return idle;
      auto filed = TRY(whispers_.received(*incoming_if<IncomingKind::ChatWhisper>(message), whisper_context(), out));
      // Held while the server is asked who wrote.
      if (!filed) return idle;
      return ChatEvent(std::move(*filed));
    }
    case IncomingKind::ChatWhisperEcho:
      if (!connected) return idle;
      return apply_whisper_echo(*incoming_if<IncomingKind::ChatWhisperEcho>(message), route);
    default: return idle;
  }
}

ChatEvent LiveChat::apply_whisper_echo(const native::model::ChatWhisper& echo,
                                       const native::stream::RecordRoute& route) {
  WhisperPartner partner = whispers_.partner_of(echo.peer, whisper_context());
  // The window shows the local copy already.
  if (echoes_.take_whisper(partner, echo.body, environment_.monotonic_now()))
    return ChatEvent::Idle{route.slot, route.command};
  return ChatEvent::Whisper{std::move(partner), echo.body, true};
}

error::Result<ChatEvent> LiveChat::receive() {
  // A whisper held for its sender goes on after a while even when nothing
  // more arrives.
  if (whispers_.held_count() > 0) {
    Outbox out;
    whispers_.release_held(whisper_context(), out);
    for (auto& event : out.events) pending_events_.push_back(std::move(event));
  }
  if (!pending_events_.empty()) {
    ChatEvent front = std::move(pending_events_.front());
    pending_events_.pop_front();
    return front;
  }
  if (link_->buffered_bytes() == 0) {
    if (const auto toon = groups_.take_subscription()) {
      if (native::stream::trace_switches().native_routes) {
        native::stream::trace_line(fmt::format("club-subscribe program={:#x} region={} realm={} id={:#x}\n",
                                               toon->program_id, toon->region, toon->realm, toon->id));
      }
      TRY(link_->send_record(TRY(protocol_.club_subscribe(0, *toon))));
    }
  }

  // Looked at where it lies, not moved out.
  auto received = link_->next_record();
  if (!received) return error::fail(std::move(received.error()));
  auto& record = *received;

  const auto& route = record.route;
  if (route.slot == native::stream::routes::kTemporaryPresence.slot &&
      route.command == native::stream::routes::kTemporaryPresence.command &&
      native::stream::trace_switches().whispers) {
    native::stream::trace_line(fmt::format("whisper-temporary-presence-response bits={} payload={}\n", record.body_bits,
                                           native::model::debug_text(record.message)));
  }
  const bool friends_may_have_changed = presence_.observe(record.message);

  Outbox out;
  bool at_once = false;
  auto taken = take_record(record, nullptr, at_once, out);
  if (!taken || at_once) {
    // A refused join has no follow-ups; a malformed record none either.
    if (!taken) return settle(error::Result<ChatEvent>(error::fail(std::move(taken.error()))), out);
    return settle(error::Result<ChatEvent>(std::move(**taken)), out);
  }
  error::Result<ChatEvent> event(std::move(**taken));

  // Follow-ups, queued behind what the record itself queued.
  TRY(settle(whispers_.after_record(record.message, whisper_context(), out), out));
  for (auto& roster : presence_rosters()) pending_events_.push_back(std::move(roster));
  presence_.collect_requests(joined_, friends_);
  TRY(settle(presence_.send_requests(protocol_, out), out));
  if (friends_may_have_changed && !friends_.empty()) {
    if (event->as<ChatEvent::Idle>() != nullptr) {
      *event = friends_event();
    } else {
      pending_events_.push_back(friends_event());
    }
  }
  return event;
}

}  // namespace chat::session
