// LiveChat::establish: from a protected connection to a session whose first
// channel has its initial member listing.

#include <utility>

#include <fmt/format.h>

#include "chat/session/live_chat.hpp"
#include "chat/session/live_chat_progress.hpp"
#include "chat/session/roster.hpp"
#include "error/try.hpp"
#include "native/model/debug_form.hpp"

namespace chat::session {

namespace {

// Also marks the end of the retries: a refusal of any other target leads here, while a refusal of
// this one fails the whole establishment.
const ChatChannel kFallbackChannel = ChatChannel::Public{1033};

}  // namespace

LiveChat::LiveChat(std::unique_ptr<RecordLink> link, native::protocol::Zo2NativeProtocol protocol,
                   SessionEnvironment environment)
    : link_(std::move(link)), protocol_(std::move(protocol)), environment_(std::move(environment)) {}

error::Result<LiveChat::Established> LiveChat::establish(native::client::NativeConnection connection,
                                                         ChatChannel first_channel,
                                                         const bgs::DeploymentSettings& settings,
                                                         SessionEnvironment environment) {
  // A copy of the protocol tables: the connection keeps its own.
  native::protocol::Zo2NativeProtocol protocol = connection.protocol();
  // The protocol has to be copied in a statement of its own, because the connection is moved from
  // in this call and the order in which arguments are evaluated is not fixed.
  return establish(std::make_unique<ConnectionLink>(std::move(connection)), std::move(protocol),
                   std::move(first_channel), settings, std::move(environment));
}

error::Result<std::optional<ChatEvent>> LiveChat::establishing_join_answer(const native::model::ChatJoin& answer,
                                                                           Progress& progress, Outbox& out) {
  if (!answer.success) {
    if (progress.target == kFallbackChannel) {
      return error::fail(error::Error::server_rejected(
          fmt::format("Battle.net rejected the chat join: reason={}", native::model::debug_text(answer.reason))));
    }
    out.events.push_back(ChatEvent::JoinFailed{progress.target, answer.reason});
    progress.target = kFallbackChannel;
    out.records.push_back(TRY(join_request(progress.target, environment_.random_u32())));
    return std::nullopt;
  }
  if (!answer.channel_index) return error::fail(error::Error::native_protocol("chat join omitted its channel index"));
  if (!answer.member_handle) return error::fail(error::Error::native_protocol("chat join omitted the local member"));
  // As in apply_join_answer, fields are set one by one so that members from an earlier page
  // survive.
  auto& entry = joined_[*answer.channel_index];
  entry.channel = progress.target;
  entry.local_member = *answer.member_handle;
  progress.joined = true;
  progress.joined_slot = *answer.channel_index;
  return ChatEvent(ChatEvent::ChannelJoined{progress.target, *answer.member_handle, *answer.channel_index});
}

// Sends the first request, then handles one record per round until the joined channel's member
// listing is complete. The flags in progress decide which request may go out next and keep each
// from being repeated. Events are gathered in order and returned with the session; any error on
// the way gives up both.
error::Result<LiveChat::Established> LiveChat::establish(std::unique_ptr<RecordLink> link,
                                                         native::protocol::Zo2NativeProtocol protocol,
                                                         ChatChannel first_channel,
                                                         const bgs::DeploymentSettings& settings,
                                                         SessionEnvironment environment) {
  LiveChat chat(std::move(link), std::move(protocol), std::move(environment));
  // The parameters were moved into chat, so these names are bound to the objects it now owns.
  RecordLink& link_ = *chat.link_;
  const auto& protocol_ = chat.protocol_;

  TRY(link_.send_record(TRY(protocol_.cache_get_stream_items(1, "BNET", "CONF", "enUS", settings))));

  Progress progress(std::move(first_channel), settings);
  std::vector<ChatEvent> events;

  // What a step produced: its records written (a write that fails is the
  // failure), its events added to the list, then the step's own result.
  auto settle = [&](Outbox& out, error::Result<void> result) -> error::Result<void> {
    // Records are written even when the step itself failed, and a failed write hides the step's
    // own error.
    TRY(chat.flush(out));
    for (auto& event : out.events) events.push_back(std::move(event));
    // The same outbox is settled twice in a round; without this the first step's events would be
    // listed twice.
    out.events.clear();
    return result;
  };

  // The join for the target; a target whose request cannot be built is
  // given up like a refused one, in favour of the public channel 1033.
  auto send_join = [&]() -> error::Result<void> {
    auto request = chat.join_request(progress.target, chat.environment_.random_u32());
    // When the fallback itself cannot be built there is nothing left to try, and the TRY below
    // passes the error on.
    if (!request && progress.target != kFallbackChannel) {
      events.push_back(ChatEvent::JoinFailed{progress.target, std::nullopt});
      progress.target = kFallbackChannel;
      request = chat.join_request(progress.target, chat.environment_.random_u32());
    }
    return link_.send_record(TRY(std::move(request)));
  };

  while (true) {
    auto record = TRY(link_.next_record());
    const bool friends_may_have_changed = chat.presence_.observe(record.message);

    Outbox out;
    bool at_once = false;
    auto taken = chat.take_record(record, &progress, at_once, out);
    // The event of the record itself goes ahead of those the step left in the outbox, which settle
    // appends.
    if (taken && *taken) events.push_back(std::move(**taken));
    TRY(settle(out, taken ? error::Result<void>() : error::fail(std::move(taken.error()))));
    if (at_once) continue;  // a refused join has no follow-ups and makes no progress

    for (auto& roster : chat.presence_rosters()) events.push_back(std::move(roster));
    if (friends_may_have_changed && !chat.friends_.empty()) events.push_back(chat.friends_event());
    chat.presence_.collect_requests(chat.joined_, chat.friends_);
    TRY(settle(out, chat.presence_.send_requests(protocol_, out)));

    if (progress.ready() && !progress.statistics_subscribed) {
      TRY(link_.send_record(TRY(protocol_.presence_statistics_subscribe(true))));
      progress.statistics_subscribed = true;
    }
    if (progress.ready() && !progress.lists_requested) {
      TRY(link_.send_record(TRY(protocol_.chat_enum_conference_descriptions())));
      TRY(link_.send_record(TRY(protocol_.chat_channel_list())));
      progress.lists_requested = true;
    }
    // The join waits for both lists to arrive. It is sent from here once; after a refusal,
    // establishing_join_answer queues the next request itself.
    if (progress.last_conference_page && progress.channel_list_seen && !progress.join_sent) {
      TRY(send_join());
      progress.join_sent = true;
    }
    // Being joined is not enough: send_message refuses a channel until its entry is complete,
    // which apply_membership sets at the end of the initial listing. Using find avoids creating an
    // entry for the slot.
    if (progress.joined) {
      const auto slot = chat.joined_.find(progress.joined_slot);
      if (slot != chat.joined_.end() && slot->second.complete) break;
    }
  }

  // The loop can end without a toon selection having been sent, so this is checked before
  // confirmed_toon is relied on.
  if (!progress.selection_sent) {
    return error::fail(error::Error::native_protocol("selected ZO2 toon omitted its realm"));
  }
  chat.groups_ = GroupsDirectory(progress.confirmed_toon);
  chat.selected_toon_ = progress.confirmed_toon;
  chat.maintenance_counter_ = chat.environment_.random_u32();
  return Established{std::move(chat), std::move(events)};
}

}  // namespace chat::session
