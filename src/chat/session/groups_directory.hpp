#pragma once

// The user's groups (the server's clubs) as the session follows them:
// invitations waiting for an answer, the ids of the latest search still to
// be described chunk by chunk, and the subscription to the selected toon's
// groups, due at the start and again after an accepted invitation. Each
// operation returns the event it makes and puts further events and the
// records to write into an outbox. Network thread only.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "chat/chat_event.hpp"
#include "chat/session/outbox.hpp"
#include "error/error.hpp"
#include "native/model/club_records.hpp"
#include "native/model/identity.hpp"
#include "native/protocol/zo2_native_protocol.hpp"
#include "native/stream/record_route.hpp"

namespace chat::session {

class GroupsDirectory {
 public:
  GroupsDirectory() = default;
  // The toon the server confirmed; its groups are subscribed to first.
  explicit GroupsDirectory(std::optional<native::model::ToonHandle> selected_toon)
      : selected_toon_(selected_toon), subscription_(selected_toon) {}

  // Records of a receive pass. An information request that cannot be built
  // is dropped; what can be goes to the outbox.
  ChatEvent on_invitation(const native::model::ClubInviteAction& invitation,
                          const native::protocol::Zo2NativeProtocol& protocol, Outbox& out);
  ChatEvent on_search_result(const std::vector<std::uint32_t>& ids, const native::protocol::Zo2NativeProtocol& protocol,
                             Outbox& out);
  ChatEvent on_club_info(const std::vector<native::model::ClubSummary>& groups,
                         const native::stream::RecordRoute& route, const native::protocol::Zo2NativeProtocol& protocol,
                         Outbox& out);
  // The first group's update (Idle for none); the others go to the outbox.
  ChatEvent on_summaries(const std::vector<native::model::ClubSummary>& groups,
                         const native::stream::RecordRoute& route, Outbox& out);

  // Answers the invitation, which is forgotten first whatever follows;
  // refused when it is not pending or the answer cannot be built. An
  // accepted one makes the subscription due again.
  Refusal answer(std::uint32_t group_id, bool accept, const native::protocol::Zo2NativeProtocol& protocol, Outbox& out);
  // A search that cannot be built is dropped without a word.
  void search(std::string_view text, const native::protocol::Zo2NativeProtocol& protocol, Outbox& out);

  // The subscription, when it is due; it is due no more. Example: after
  // establishment with a confirmed toon, the first call gives that toon.
  std::optional<native::model::ToonHandle> take_subscription() { return std::exchange(subscription_, std::nullopt); }

  const std::map<std::uint32_t, std::uint32_t>& invitations() const { return invitations_; }
  const std::deque<std::vector<std::uint32_t>>& info_chunks() const { return info_chunks_; }

 private:
  void request_info(std::uint32_t token, std::span<const std::uint32_t> ids,
                    const native::protocol::Zo2NativeProtocol& protocol, Outbox& out) const;
  // Asks about the next chunk of the latest search, if any is left.
  void next_chunk(const native::protocol::Zo2NativeProtocol& protocol, Outbox& out);

  std::optional<native::model::ToonHandle> selected_toon_;
  std::optional<native::model::ToonHandle> subscription_;
  std::map<std::uint32_t, std::uint32_t> invitations_;  // group id to the program its answer repeats
  std::deque<std::vector<std::uint32_t>> info_chunks_;  // of the latest search; 8 ids at most each
};

}  // namespace chat::session
