#pragma once

// The session's presence and portrait state around the presence directory:
// what presence records say about members and friends (presence ids, clan
// tags, states, portraits), and the portrait reads and friends'-toon
// requests that fill in what is missing. Owned by the chat session; network
// thread only, no locks.
//
// The work is incremental: from the records it observes the tracker learns
// which members may have changed (those a member page names, those whose
// presence an update touched, those waiting for a portrait that arrived)
// and refreshes only them, so a record costs the same in a channel of ten
// members and in one of ten thousand.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <span>
#include <vector>

#include "chat/image_table_entry.hpp"
#include "chat/session/joined_channel.hpp"
#include "chat/session/friends.hpp"
#include "chat/session/outbox.hpp"
#include "error/error.hpp"
#include "native/model/identity.hpp"
#include "native/model/incoming_message.hpp"
#include "native/presence/presence_directory.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace chat::session {

class PresenceTracker {
 public:
  // Profile reads outstanding at one time.
  static constexpr std::size_t kMaxPendingReads = 8;

  // Takes what a record says about presence: field announcements, presence
  // updates (one the directory refuses is traced and ignored) and portrait
  // answers; and notes the members a member page names and whether the
  // friends list is about to change. True when the friends list may have
  // changed: an update of a presence with an account, or a finished
  // portrait read. Called before the session applies the record.
  bool observe(const native::model::IncomingMessage& message);

  // Whether the follow-ups of a record that brought no presence news would
  // do nothing: no member to refresh, no request to collect or to send, no
  // request count to trace. A busy channel's lines skip them then.
  bool settled() const;

  // Brings every member that may have changed since the last call up to
  // date (its latest local presence id, portrait, state and clan tag), as
  // a walk over every member with a presence id would, and gives the slots
  // of the channels where some member changed, in ascending order.
  std::vector<std::uint8_t> refresh_members(std::map<std::uint8_t, JoinedChannel>& joined);

  // Queues a portrait read for each profile of a member without a portrait
  // of its own and of each friend, and a friends'-toon request for each
  // account friend without a toon name: for the members the last refresh
  // looked at and, when the friends list changed, for the friends. Every
  // other profile was queued when it was last looked at, and a profile
  // once queued is never asked for again.
  void collect_requests(const std::map<std::uint8_t, JoinedChannel>& joined, const FriendMap& friends);

  // Queues a profile unless it is read, being read or queued already.
  void queue_profile(const native::model::ProfileAddress& profile);

  // Puts the queued friends'-toon requests into the outbox, then profile
  // reads while fewer than eight are outstanding. The first failure to
  // build one ends it; what was taken from a queue before it is not queued
  // again.
  error::Result<void> send_requests(const native::protocol::Zo2NativeProtocol& protocol, Outbox& out);

  const native::presence::PresenceDirectory& directory() const { return directory_; }
  // The outcome of every finished portrait read; none when the profile has
  // no catalogued portrait.
  const std::map<native::model::ProfileAddress, std::optional<ImageTableEntry>>& portrait_cache() const {
    return portrait_cache_;
  }
  const std::map<std::uint32_t, native::model::ProfileAddress>& pending_reads() const { return pending_reads_; }
  const std::deque<native::model::ProfileAddress>& profile_queue() const { return profile_queue_; }

 private:
  // A channel member by slot and handle, ordered as a walk over the joined
  // channels meets them.
  using MemberKey = std::uint64_t;
  static MemberKey key_of(std::uint8_t slot, std::uint32_t handle) {
    return (static_cast<MemberKey>(slot) << 32) | handle;
  }

  bool portrait_answer(const native::model::ProfileReadResponse& response);
  // Marks the members the directory's changes may touch.
  void take_directory_changes();
  // Keeps the indexes that lead from presence ids and profiles to members.
  void index_member(MemberKey key, std::optional<std::uint32_t> presence,
                    std::optional<native::model::ProfileAddress> awaited_profile);
  void trace_request_counts(const std::map<std::uint8_t, JoinedChannel>& joined, const FriendMap& friends) const;

  std::deque<native::model::ProfileAddress> profile_queue_;
  std::deque<std::uint32_t> account_queue_;
  native::presence::PresenceDirectory directory_;
  std::map<native::model::ProfileAddress, std::optional<ImageTableEntry>> portrait_cache_;
  std::set<native::model::ProfileAddress> queued_profiles_;
  std::map<std::uint32_t, native::model::ProfileAddress> pending_reads_;
  std::set<std::uint32_t> queued_accounts_;
  std::set<std::uint32_t> requested_accounts_;
  std::uint32_t next_request_id_ = 0;

  // Members to refresh, and those the last refresh looked at (whose
  // requests are collected next); every member when all may have changed.
  std::set<MemberKey> dirty_;
  bool all_dirty_ = false;
  std::set<MemberKey> refreshed_;
  bool friends_changed_ = false;
  // Presence id -> the members that carried it when last refreshed, and the
  // profile whose portrait a member without one of its own waits for.
  // Members gone since are dropped when an index leads to them.
  std::unordered_map<std::uint32_t, std::set<MemberKey>> by_presence_;
  std::map<native::model::ProfileAddress, std::set<MemberKey>> by_profile_;
  struct Indexed {
    std::optional<std::uint32_t> presence;
    std::optional<native::model::ProfileAddress> profile;
  };
  std::unordered_map<MemberKey, Indexed> indexed_;
};

// The portrait key of a profile block: after the first marker 06 14 F0 50
// 4F 52 54 01, a byte b: 0 gives value 0; 0xB0 to 0xFF gives its low four
// bits followed by (b >> 4) - 11 bytes, big-endian; anything else, too few
// bytes or a value of 2^33 or more gives no key. The key is the value
// without its lowest bit.
// Example: marker then C0 10 gives value 16, key 8; marker then B3 gives
// value 3, key 1; marker then C0 at the end gives none.
std::optional<std::uint32_t> portrait_key(std::span<const std::uint8_t> data);

}  // namespace chat::session
