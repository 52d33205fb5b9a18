// Groups (the server's clubs): invitations and their answers, searches whose
// results are described chunk by chunk, and the lists of groups.

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "chat/session/group_updates.hpp"
#include "chat/session/live_chat.hpp"
#include "error/try.hpp"
#include "native/model/debug_form.hpp"
#include "native/stream/environment.hpp"

namespace chat::session {

namespace {

// Group ids asked about in one information request.
constexpr std::size_t kClubInfoChunk = 8;

bool club_trace_on() {
  return native::stream::trace_switches().native_routes ||
         native::stream::trace_switches().native_errors;
}

ChatEvent::GroupUpdate group_update(const native::model::ClubSummary& summary, bool member) {
  return ChatEvent::GroupUpdate{summary.name, summary.club_id, summary.is_private, member, summary.kind,
                                summary.category};
}

}  // namespace

ChatEvent::GroupUpdate group_update_from_summary(const native::model::ClubSummary& summary) {
  return group_update(summary, true);
}

ChatEvent::GroupUpdate group_update_from_info(const native::model::ClubSummary& summary) {
  return group_update(summary, false);
}

error::Result<void> LiveChat::send_club_info_request(std::uint32_t token, std::span<const std::uint32_t> ids) {
  // A request that cannot be built wrote nothing and only costs the window
  // the description of those groups; a failed write has left part of a
  // record on the encrypted stream, so the session cannot go on.
  auto request = protocol_.club_info_request(token, ids);
  if (!request) return {};
  return connection_.send_record(*request);
}

error::Result<void> LiveChat::refresh_club_info() {
  if (club_info_chunks_.empty()) return {};
  const std::vector<std::uint32_t> chunk = std::move(club_info_chunks_.front());
  club_info_chunks_.pop_front();
  return send_club_info_request(0, chunk);
}

error::Result<ChatEvent> LiveChat::apply_invitation(const native::model::ClubInviteAction& invitation) {
  invitations_.insert_or_assign(invitation.club_id, invitation.program);
  const std::uint32_t ids[] = {invitation.club_id};
  TRY(send_club_info_request(invitation.club_id, ids));
  return ChatEvent(ChatEvent::GroupInvitation{invitation.club_id});
}

error::Result<ChatEvent> LiveChat::apply_search_result(const std::vector<std::uint32_t>& ids) {
  if (club_trace_on()) native::stream::trace_line(fmt::format("club-search matched={}\n", ids.size()));
  club_info_chunks_.clear();
  for (std::size_t start = 0; start < ids.size(); start += kClubInfoChunk) {
    const auto end = ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), start + kClubInfoChunk));
    club_info_chunks_.emplace_back(ids.begin() + static_cast<std::ptrdiff_t>(start), end);
  }
  TRY(refresh_club_info());
  return ChatEvent(ChatEvent::GroupSearchResults{ids});
}

ChatEvent LiveChat::queue_group_updates(const std::vector<native::model::ClubSummary>& groups, bool member,
                                        const native::stream::RecordRoute& route) {
  if (groups.empty()) return ChatEvent::Idle{route.slot, route.command};
  for (std::size_t i = 1; i < groups.size(); ++i) pending_events_.push_back(group_update(groups[i], member));
  return group_update(groups.front(), member);
}

error::Result<ChatEvent> LiveChat::apply_club_info(const std::vector<native::model::ClubSummary>& groups,
                                                   const native::stream::RecordRoute& route) {
  if (club_trace_on()) {
    native::stream::trace_line(fmt::format("club-info clubs={}\n", native::model::debug_text(groups)));
  }
  // Every answer releases the next chunk of a search, whatever it answers.
  TRY(refresh_club_info());
  return queue_group_updates(groups, false, route);
}

error::Result<Refusal> LiveChat::answer_group_invitation(std::uint32_t group_id, bool accept) {
  const auto invitation = invitations_.find(group_id);
  if (invitation == invitations_.end()) {
    return Refusal(error::Error::native_protocol("that group invitation is no longer pending"));
  }
  const std::uint32_t program = invitation->second;
  // Gone whatever follows: an answer is never sent twice.
  invitations_.erase(invitation);
  auto answer = protocol_.club_invite_answer(program, group_id, accept ? 1 : 2);
  if (!answer) return Refusal(std::move(answer.error()));
  TRY(connection_.send_record(*answer));
  // The server answers a new subscription with the user's groups, the
  // accepted one among them.
  if (accept) club_subscription_ = selected_toon_;
  return Refusal();
}

error::Result<void> LiveChat::search_groups(std::string_view text) {
  auto request = protocol_.club_search_request(0, text);
  // A search the request cannot carry finds nothing; the window simply
  // receives no results.
  if (!request) return {};
  return connection_.send_record(*request);
}

}  // namespace chat::session
