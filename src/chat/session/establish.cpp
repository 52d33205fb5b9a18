// LiveChat::establish: from a protected connection to a session whose first
// channel has its initial member listing.

#include <utility>

#include <fmt/format.h>

#include "chat/session/live_chat.hpp"
#include "chat/session/roster.hpp"
#include "error/try.hpp"
#include "native/model/debug_form.hpp"

namespace chat::session {

namespace {

using native::model::IncomingKind;
using native::model::incoming_if;

const ChatChannel kFallbackChannel = ChatChannel::Public{1033};

error::Error protocol_error(const char* text) { return error::Error::native_protocol(text); }

// How far establishment has come.
struct Progress {
  explicit Progress(ChatChannel first) : target(std::move(first)) {}

  ChatChannel target;
  bool cache_answered = false;
  bool selection_sent = false;
  bool selection_confirmed = false;
  bool statistics_subscribed = false;
  bool lists_requested = false;
  bool last_conference_page = false;
  bool channel_list_seen = false;
  bool join_sent = false;
  bool joined = false;
  std::uint8_t joined_slot = 0;
  std::optional<native::model::ToonHandle> confirmed_toon;

  bool ready() const { return cache_answered && selection_sent && selection_confirmed; }
};

}  // namespace

LiveChat::LiveChat(native::client::NativeConnection connection, SessionEnvironment environment)
    : connection_(std::move(connection)),
      protocol_(connection_.protocol()),
      environment_(std::move(environment)) {}

error::Result<LiveChat::Established> LiveChat::establish(native::client::NativeConnection connection,
                                                         ChatChannel first_channel,
                                                         const bgs::DeploymentSettings& settings,
                                                         SessionEnvironment environment) {
  LiveChat chat(std::move(connection), std::move(environment));
  auto& link = chat.connection_;
  const auto& protocol = chat.protocol_;

  auto cache = TRY(protocol.cache_get_stream_items(1, "BNET", "CONF", "enUS", settings));
  TRY(link.send_record(cache));

  Progress progress(std::move(first_channel));
  std::vector<ChatEvent> events;

  // Sends the join for the target; a target whose request cannot be built is
  // given up like a refused one, in favour of the public channel 1033.
  auto send_join = [&]() -> error::Result<void> {
    auto request = chat.join_request(progress.target, chat.environment_.random_u32());
    if (!request && progress.target != kFallbackChannel) {
      events.push_back(ChatEvent::JoinFailed{progress.target, std::nullopt});
      progress.target = kFallbackChannel;
      request = chat.join_request(progress.target, chat.environment_.random_u32());
    }
    return link.send_record(TRY(std::move(request)));
  };

  while (true) {
    auto record = TRY(link.next_record());
    auto& message = record.message;
    const auto& route = record.route;
    const bool friends_may_have_changed = chat.presence_.observe(message);

    switch (native::model::incoming_kind(message)) {
      case IncomingKind::ChatJoin: {
        const auto& answer = *incoming_if<IncomingKind::ChatJoin>(message);
        if (!answer.success) {
          if (progress.target == kFallbackChannel) {
            return error::fail(error::Error::server_rejected(
                fmt::format("Battle.net rejected the chat join: reason={}",
                            native::model::debug_text(answer.reason))));
          }
          events.push_back(ChatEvent::JoinFailed{progress.target, answer.reason});
          progress.target = kFallbackChannel;
          auto request = TRY(chat.join_request(progress.target, chat.environment_.random_u32()));
          TRY(link.send_record(request));
          continue;  // a refusal has no follow-ups and makes no progress
        }
        if (!answer.channel_index) return error::fail(protocol_error("chat join omitted its channel index"));
        if (!answer.member_handle) return error::fail(protocol_error("chat join omitted the local member"));
        auto& entry = chat.joined_[*answer.channel_index];
        entry.channel = progress.target;
        entry.local_member = *answer.member_handle;
        progress.joined = true;
        progress.joined_slot = *answer.channel_index;
        events.push_back(
            ChatEvent::ChannelJoined{progress.target, *answer.member_handle, *answer.channel_index});
        break;
      }
      case IncomingKind::CacheStreamItems:
        progress.cache_answered = true;
        break;
      case IncomingKind::ConferenceDescriptions: {
        const auto& page = *incoming_if<IncomingKind::ConferenceDescriptions>(message);
        if (page.is_last) progress.last_conference_page = true;
        ChatEvent::ConferenceDescriptions event;
        event.is_last = page.is_last;
        for (const auto& entry : page.entries) event.identifiers.push_back(entry.identifier);
        events.push_back(std::move(event));
        break;
      }
      case IncomingKind::ChannelList:
        progress.channel_list_seen = true;
        events.push_back(ChatEvent::Idle{route.slot, route.command});
        break;
      case IncomingKind::ChatMembership: {
        const auto& page = *incoming_if<IncomingKind::ChatMembership>(message);
        auto& entry = chat.joined_[page.channel_index];
        apply_membership_page(entry.members, page, false, events);
        entry.complete = entry.complete || page.end_of_initial;
        events.push_back(roster_snapshot(entry.members, page.channel_index, entry.complete));
        break;
      }
      case IncomingKind::ChatMessage:
        events.push_back(
            chat_message_event(chat.joined_, *incoming_if<IncomingKind::ChatMessage>(message)));
        break;
      case IncomingKind::ToonList: {
        if (progress.selection_sent) {
          events.push_back(ChatEvent::Idle{route.slot, route.command});
          break;
        }
        const auto& list = *incoming_if<IncomingKind::ToonList>(message);
        if (list.displays.empty()) return error::fail(protocol_error("the account has no selectable ZO2 toon"));
        const auto& first = list.displays.front();
        auto selection = TRY(protocol.toon_select(first.name, first.realm, settings));
        TRY(link.send_record(selection));
        progress.selection_sent = true;
        break;
      }
      case IncomingKind::ToonSelected:
        progress.confirmed_toon = incoming_if<IncomingKind::ToonSelected>(message)->handle;
        progress.selection_confirmed = true;
        break;
      case IncomingKind::Friends:
        apply_friend_updates(chat.friends_, incoming_if<IncomingKind::Friends>(message)->updates);
        events.push_back(chat.friends_event());
        break;
      case IncomingKind::FriendToons:
        apply_friend_toons(chat.friends_, *incoming_if<IncomingKind::FriendToons>(message));
        events.push_back(chat.friends_event());
        break;
      case IncomingKind::AccountBlocks:
        merge_account_blocks(chat.blocked_, *incoming_if<IncomingKind::AccountBlocks>(message));
        events.push_back(ChatEvent::BlockedAccounts{block_snapshot(chat.blocked_)});
        break;
      default:
        // Whispers and group records are not acted on before the session
        // exists; everything else only reports its route.
        events.push_back(ChatEvent::Idle{route.slot, route.command});
        break;
    }

    for (auto& roster : chat.presence_rosters()) events.push_back(std::move(roster));
    if (friends_may_have_changed && !chat.friends_.empty()) events.push_back(chat.friends_event());
    chat.presence_.collect_requests(chat.joined_, chat.friends_);
    TRY(chat.presence_.send_requests(link, protocol));

    if (progress.ready() && !progress.statistics_subscribed) {
      auto subscribe = TRY(protocol.presence_statistics_subscribe(true));
      TRY(link.send_record(subscribe));
      progress.statistics_subscribed = true;
    }
    if (progress.ready() && !progress.lists_requested) {
      auto conferences = TRY(protocol.chat_enum_conference_descriptions());
      TRY(link.send_record(conferences));
      auto channels = TRY(protocol.chat_channel_list());
      TRY(link.send_record(channels));
      progress.lists_requested = true;
    }
    if (progress.last_conference_page && progress.channel_list_seen && !progress.join_sent) {
      TRY(send_join());
      progress.join_sent = true;
    }
    if (progress.joined) {
      const auto slot = chat.joined_.find(progress.joined_slot);
      if (slot != chat.joined_.end() && slot->second.complete) break;
    }
  }

  if (!progress.selection_sent) return error::fail(protocol_error("selected ZO2 toon omitted its realm"));
  chat.club_subscription_ = progress.confirmed_toon;
  chat.selected_toon_ = progress.confirmed_toon;
  chat.maintenance_counter_ = chat.environment_.random_u32();
  return Established{std::move(chat), std::move(events)};
}

}  // namespace chat::session
