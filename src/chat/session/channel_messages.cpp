// Member pages and channel lines while connected: the roster events of a
// page, and the local echo of our own lines matched against the server's
// copy so that a line is shown once.

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "chat/session/live_chat.hpp"
#include "chat/session/roster.hpp"
#include "error/try.hpp"
#include "native/model/debug_form.hpp"
#include "native/stream/environment.hpp"

namespace chat::session {

namespace {

error::Error protocol_error(const char* text) { return error::Error::native_protocol(text); }

}  // namespace

std::vector<ChatEvent> LiveChat::apply_membership(const native::model::ChatMembership& page, bool connected) {
  if (connected && native::stream::trace_switches().presence_links) {
    for (const auto& change : page.changes) {
      if (change.kind != native::model::MembershipKind::Join) continue;
      native::stream::trace_line(fmt::format(
          "chat-member channel={} handle={} presence={} name={}\n", page.channel_index, change.member_handle,
          native::model::debug_text(change.presence_id), native::model::debug_text(change.display_name)));
    }
  }
  auto& entry = joined_[page.channel_index];
  std::vector<ChatEvent> events;
  apply_membership_page(entry.members, page, connected && entry.complete, events);
  entry.complete = entry.complete || page.end_of_initial;
  events.push_back(roster_snapshot(entry.members, entry.order, page.channel_index, entry.complete));
  return events;
}

namespace {

// The author as the window sees it: the member of the line's channel (its
// members, null for a channel not joined), or a bare handle for someone who
// is not (or not yet) one.
ChatUser author_in(const MemberMap* members, std::uint32_t handle) {
  if (members != nullptr) {
    if (const auto member = members->find(handle); member != members->end()) return member->second.user(handle);
  }
  return bare_user(handle);
}

const MemberMap* members_of(const std::map<std::uint8_t, JoinedChannel>& joined, std::uint8_t index) {
  const auto channel = joined.find(index);
  return channel == joined.end() ? nullptr : &channel->second.members;
}

// The author of a line, converted where the line's event is built.
struct AuthorIn {
  const MemberMap* members;
  std::uint32_t handle;
  operator ChatUser() const { return author_in(members, handle); }  // NOLINT: implicit on purpose
};

// The members of each channel a run of lines meets, each found once: a
// line changes no channel, and a flood's lines take turns among them.
class RunChannels {
 public:
  explicit RunChannels(const std::map<std::uint8_t, JoinedChannel>& joined) : joined_(joined) {}
  const MemberMap* of(std::uint8_t index) {
    Seen& seen = seen_[index % seen_.size()];
    if (seen.index != index) seen = {index, members_of(joined_, index)};
    return seen.members;
  }

 private:
  struct Seen {
    int index = -1;
    const MemberMap* members = nullptr;
  };
  const std::map<std::uint8_t, JoinedChannel>& joined_;
  std::array<Seen, 8> seen_{};
};

// The line a record is, or null.
native::model::ChatMessage* line_in(native::client::ReceivedRecord* record) {
  return record == nullptr ? nullptr
                           : native::model::incoming_if<native::model::IncomingKind::ChatMessage>(record->message);
}

}  // namespace

LiveChat::ArrivedLine LiveChat::arrived_line(native::model::ChatMessage& line, const MemberMap* authors) {
  return ArrivedLine(std::move(line.body), authors, line.member_handle, line.channel_index);
}

LiveChat::ArrivedLine::operator ChatEvent() && {
  return ChatEvent(std::in_place_type<ChatEvent::Message>, std::move(text_), AuthorIn{authors_, author_}, index_);
}

bool LiveChat::nothing_to_follow_up() const {
  // What a receive pass does for a line besides its event: give the queued
  // events first, release held whispers, match our own copies, follow up
  // on whispers and presence.
  return pending_events_.empty() && whispers_.held_count() == 0 && whispers_.pending().empty() &&
         echoes_.lines().empty() && presence_.settled();
}

ChatEvent LiveChat::line_event(native::model::ChatMessage& line, const native::stream::RecordRoute& route) {
  // The window shows the local copy already. Without a line of ours
  // waiting for its copy the clock need not be read.
  if (!echoes_.lines().empty() && echoes_.take_line(line, environment_.monotonic_now()))
    return ChatEvent::Idle{route.slot, route.command};
  return arrived_line(line, members_of(joined_, line.channel_index));
}

std::size_t LiveChat::take_arrived_lines(std::size_t most, LineSink& sink) {
  if (!nothing_to_follow_up()) return 0;
  RunChannels channels(joined_);
  auto* line = line_in(link_->record_ahead());
  const MemberMap* members = line != nullptr ? channels.of(line->channel_index) : nullptr;
  std::size_t handed = 0;
  while (handed < most && line != nullptr) {
    // Handled where the link decoded it, so that the record itself is
    // never moved; only the line's text is, on its way to the event.
    ArrivedLine arrived = arrived_line(*line, members);
    link_->drop_ahead();
    line = line_in(link_->record_ahead());
    members = line != nullptr ? channels.of(line->channel_index) : nullptr;
    sink.line(std::move(arrived));
    // A flood's authors are spread over thousands of members: the next
    // one is on its way into the cache while the loop comes round. Without
    // it the network thread spent 5-18% more a line in four of five runs
    // taken in turns.
    if (members != nullptr) members->prefetch(line->member_handle);
    ++handed;
  }
  return handed;
}

error::Result<Refusal> LiveChat::send_message(std::uint8_t index, std::string_view text) {
  const auto channel = joined_.find(index);
  if (channel == joined_.end()) return error::fail(protocol_error("chat channel is not joined"));
  const auto& entry = channel->second;
  if (!entry.complete) return error::fail(protocol_error("chat is not ready to send messages"));
  if (!entry.local_member) return error::fail(protocol_error("chat channel omitted the local member"));
  const std::uint32_t local = *entry.local_member;
  const auto member = entry.members.find(local);
  ChatUser author = member != entry.members.end() ? member->second.user(local) : bare_user(local);

  auto request = protocol_.chat_message(index, text);
  // A line the request cannot carry (over the schema's bound) wrote nothing:
  // the user is told and the session goes on.
  if (!request) return Refusal(std::move(request.error()));
  TRY(link_->send_record(*request));

  pending_events_.push_back(ChatEvent::Message{std::string(text), std::move(author), index});
  echoes_.line_sent(index, local, std::string(text), environment_.monotonic_now());
  return Refusal();
}

}  // namespace chat::session
