// Joining and leaving channels, and pairing the server's join answers with
// the requests that caused them.

#include <algorithm>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "chat/chat_records_debug.hpp"
#include "chat/session/live_chat.hpp"
#include "error/try.hpp"
#include "native/model/debug_form.hpp"
#include "native/stream/environment.hpp"

namespace chat::session {

namespace {

// Age is counted in whole seconds by prune_expired: a request made 19.9 seconds ago counts as 19
// and is kept, one made 20.0 seconds ago is dropped.
constexpr auto kJoinLifetime = std::chrono::seconds(20);

error::Error protocol_error(const char* text) { return error::Error::native_protocol(text); }

}  // namespace

// Builds the request without writing it, so a failure leaves the link untouched and the caller
// decides what it means. The token goes out with every kind of channel, which is what lets an
// answer be paired with its request.
error::Result<std::vector<std::uint8_t>> LiveChat::join_request(const ChatChannel& channel, std::uint32_t token) const {
  return std::visit(
      [&](const auto& kind) -> error::Result<std::vector<std::uint8_t>> {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, ChatChannel::Public>) {
          return protocol_.chat_join_public(kind.number, token, "enUS");
        } else if constexpr (std::is_same_v<Kind, ChatChannel::Private>) {
          return protocol_.chat_join_private(kind.name, token);
        } else {
          return protocol_.chat_join_club(kind.club_id, token);
        }
      },
      channel.value);
}

error::Result<void> LiveChat::join_channel(ChatChannel channel) {
  // A token still waiting must not be drawn again: insert_or_assign below would replace the older
  // request, and its answer would be paired with the wrong channel.
  std::uint32_t token = environment_.random_u32();
  while (pending_joins_.contains(token)) token = environment_.random_u32();
  auto request = join_request(channel, token);
  if (!request) {
    // Nothing was written, so the stream is intact: the window learns that
    // this channel cannot be joined and the session goes on.
    pending_events_.push_back(ChatEvent::JoinFailed{std::move(channel), std::nullopt});
    return {};
  }
  if (native::stream::trace_switches().native_errors) {
    native::stream::trace_line(fmt::format("join-out channel={} token={} outstanding={}\n",
                                           native::model::debug_text(channel), token, pending_joins_.size()));
  }
  // The request is remembered only once it is written, so a failed write leaves no pending entry
  // behind. The channel is moved last because the trace above still reads it.
  TRY(link_->send_record(*request));
  prune_expired();
  pending_joins_.insert_or_assign(token, PendingJoin{std::move(channel), environment_.monotonic_now()});
  return {};
}

// Called when a join is sent and when an answer comes rather than by a timer, so an outdated entry
// may stay in the map until the next of these.
void LiveChat::prune_expired() {
  const auto now = environment_.monotonic_now();
  std::erase_if(pending_joins_, [&](const auto& entry) {
    const auto requested = entry.second.requested;
    if (now < requested) return false;  // the clock went back: no age can be told
    return std::chrono::duration_cast<std::chrono::seconds>(now - requested) >= kJoinLifetime;
  });
}

error::Result<ChatEvent> LiveChat::apply_join_answer(const native::model::ChatJoin& answer) {
  if (native::stream::trace_switches().native_errors) {
    std::vector<native::model::DebugNode> outstanding;
    for (const auto& [token, join] : pending_joins_) {
      outstanding.push_back(
          native::model::DebugNode::tuple("", {native::model::to_node(token), native::model::to_node(join.channel)}));
    }
    native::stream::trace_line(
        fmt::format("join-in success={} reason={} token={} index={} outstanding={}\n", answer.success,
                    native::model::debug_text(answer.reason), native::model::debug_text(answer.token),
                    native::model::debug_text(answer.channel_index),
                    native::model::DebugNode::list(std::move(outstanding)).render(native::model::DebugStyle::Plain)));
  }
  // Done before the pairing, so that an outdated request is neither found by its token nor counted
  // as the only one outstanding. The trace above still lists it.
  prune_expired();

  std::optional<ChatChannel> taken;
  if (answer.token) {
    // Extracting the entry uses the token up with its first answer, whether that accepts or
    // refuses the join.
    if (auto node = pending_joins_.extract(*answer.token)) taken = std::move(node.mapped().channel);
  }
  // An answer whose token is absent or unknown is paired only when a single request waits. With
  // two waiting, taken stays empty: a refusal then names no channel, and a success must carry a
  // channel name id.
  if (!taken && pending_joins_.size() == 1) {
    taken = std::move(pending_joins_.begin()->second.channel);
    pending_joins_.clear();
  }

  // The checks run before joined_ is touched, so an incomplete answer adds no channel, although
  // the request it was paired with is already gone.
  if (!answer.success) return ChatEvent(ChatEvent::JoinFailed{std::move(taken), answer.reason});
  if (!answer.channel_index) return error::fail(protocol_error("chat join omitted its channel index"));
  if (!answer.member_handle) return error::fail(protocol_error("chat join omitted the local member"));
  if (!taken) {
    if (!answer.channel_name_id) return error::fail(protocol_error("chat join omitted its channel locator"));
    taken = ChatChannel(ChatChannel::Public{*answer.channel_name_id});
  }
  // A member page may have created this entry before the answer came. Setting just these two
  // fields keeps the members and the completeness already gathered.
  auto& entry = joined_[*answer.channel_index];
  entry.channel = *taken;
  entry.local_member = *answer.member_handle;
  return ChatEvent(ChatEvent::ChannelJoined{std::move(*taken), *answer.member_handle, *answer.channel_index});
}

error::Result<void> LiveChat::leave_channel(std::uint8_t index) {
  if (!joined_.contains(index)) return error::fail(protocol_error("chat channel is not joined"));
  auto request = TRY(protocol_.chat_leave(index));
  TRY(link_->send_record(request));
  // Forgotten once the request is written, without waiting for an answer. A line left in the
  // matcher could hide another one with the same member and text if the index came to stand for
  // another channel.
  joined_.erase(index);
  echoes_.forget_channel(index);
  return {};
}

}  // namespace chat::session
