// Groups (the server's clubs): invitations and their answers, searches whose
// results are described chunk by chunk, and the lists of groups.

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "chat/session/group_updates.hpp"
#include "chat/session/groups_directory.hpp"
#include "native/model/debug_form.hpp"
#include "native/stream/environment.hpp"

namespace chat::session {

namespace {

// Group ids asked about in one information request.
constexpr std::size_t kClubInfoChunk = 8;

bool club_trace_on() {
  const auto& trace = native::stream::trace_switches();
  return trace.native_routes || trace.native_errors;
}

ChatEvent::GroupUpdate group_update(const native::model::ClubSummary& summary, bool member) {
  return ChatEvent::GroupUpdate{summary.name, summary.club_id, summary.is_private,
                                member,       summary.kind,    summary.category};
}

using GroupUpdateOf = ChatEvent::GroupUpdate (*)(const native::model::ClubSummary&);

// The first group's update (Idle for none); the others go to the outbox.
ChatEvent group_updates(const std::vector<native::model::ClubSummary>& groups, GroupUpdateOf update,
                        const native::stream::RecordRoute& route, Outbox& out) {
  if (groups.empty()) return ChatEvent::Idle{route.slot, route.command};
  for (std::size_t i = 1; i < groups.size(); ++i) out.events.push_back(update(groups[i]));
  return update(groups.front());
}

}  // namespace

ChatEvent::GroupUpdate group_update_from_summary(const native::model::ClubSummary& summary) {
  return group_update(summary, true);
}

ChatEvent::GroupUpdate group_update_from_info(const native::model::ClubSummary& summary) {
  return group_update(summary, false);
}

void GroupsDirectory::request_info(std::uint32_t token, std::span<const std::uint32_t> ids,
                                   const native::protocol::Zo2NativeProtocol& protocol, Outbox& out) const {
  // A request that cannot be built wrote nothing and only costs the window
  // the description of those groups.
  auto request = protocol.club_info_request(token, ids);
  if (request) out.records.push_back(std::move(*request));
}

void GroupsDirectory::next_chunk(const native::protocol::Zo2NativeProtocol& protocol, Outbox& out) {
  if (info_chunks_.empty()) return;
  const std::vector<std::uint32_t> chunk = std::move(info_chunks_.front());
  info_chunks_.pop_front();
  request_info(0, chunk, protocol, out);
}

ChatEvent GroupsDirectory::on_invitation(const native::model::ClubInviteAction& invitation,
                                         const native::protocol::Zo2NativeProtocol& protocol, Outbox& out) {
  if (native::stream::trace_switches().native_routes)
    native::stream::trace_line(fmt::format("club-invite group_id={}\n", invitation.club_id));
  invitations_.insert_or_assign(invitation.club_id, invitation.program);
  const std::uint32_t ids[] = {invitation.club_id};
  request_info(invitation.club_id, ids, protocol, out);
  return ChatEvent::GroupInvitation{invitation.club_id};
}

ChatEvent GroupsDirectory::on_search_result(const std::vector<std::uint32_t>& ids,
                                            const native::protocol::Zo2NativeProtocol& protocol, Outbox& out) {
  if (club_trace_on()) native::stream::trace_line(fmt::format("club-search matched={}\n", ids.size()));
  info_chunks_.clear();
  for (std::size_t start = 0; start < ids.size(); start += kClubInfoChunk) {
    const auto end = ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), start + kClubInfoChunk));
    info_chunks_.emplace_back(ids.begin() + static_cast<std::ptrdiff_t>(start), end);
  }
  next_chunk(protocol, out);
  return ChatEvent::GroupSearchResults{ids};
}

ChatEvent GroupsDirectory::on_club_info(const std::vector<native::model::ClubSummary>& groups,
                                        const native::stream::RecordRoute& route,
                                        const native::protocol::Zo2NativeProtocol& protocol, Outbox& out) {
  if (club_trace_on()) {
    native::stream::trace_line(fmt::format("club-info clubs={}\n", native::model::debug_text(groups)));
  }
  // Every answer releases the next chunk of a search, whatever it answers.
  next_chunk(protocol, out);
  return group_updates(groups, group_update_from_info, route, out);
}

ChatEvent GroupsDirectory::on_summaries(const std::vector<native::model::ClubSummary>& groups,
                                        const native::stream::RecordRoute& route, Outbox& out) {
  return group_updates(groups, group_update_from_summary, route, out);
}

Refusal GroupsDirectory::answer(std::uint32_t group_id, bool accept,
                                const native::protocol::Zo2NativeProtocol& protocol, Outbox& out) {
  const auto invitation = invitations_.find(group_id);
  if (invitation == invitations_.end()) {
    return Refusal(error::Error::native_protocol("that group invitation is no longer pending"));
  }
  const std::uint32_t program = invitation->second;
  // Gone whatever follows: an answer is never sent twice.
  invitations_.erase(invitation);
  auto answer = protocol.club_invite_answer(program, group_id, accept ? 1 : 2);
  if (!answer) return Refusal(std::move(answer.error()));
  out.records.push_back(std::move(*answer));
  // The server answers a new subscription with the user's groups, the
  // accepted one among them.
  if (accept) subscription_ = selected_toon_;
  return Refusal();
}

void GroupsDirectory::search(std::string_view text, const native::protocol::Zo2NativeProtocol& protocol, Outbox& out) {
  // A search the request cannot carry finds nothing; the window simply
  // receives no results.
  auto request = protocol.club_search_request(0, text);
  if (request) out.records.push_back(std::move(*request));
}

}  // namespace chat::session
