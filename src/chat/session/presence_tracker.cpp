/*
 * Turns presence records into up-to-date channel members and into requests for what is still
 * missing. A record passes through in stages: observe() marks member keys in dirty_ before the
 * record is applied, refresh_members() then copies the directory's data into those members and
 * hands their keys on in refreshed_, collect_requests() turns these into queue entries, and
 * send_requests() builds the records. A portrait answer re-enters through observe(), fills
 * portrait_cache_ and marks the waiting members dirty, so the next refresh shows the picture. The
 * indexes kept by index_member() lead from a presence id or profile to its members without a walk
 * over the channels.
 */
#include "chat/session/presence_tracker.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "chat/portrait_catalog.hpp"
#include "error/try.hpp"
#include "native/model/debug_form.hpp"
#include "native/stream/environment.hpp"

namespace chat::session {

namespace {

using native::model::incoming_if;
using native::model::IncomingKind;

constexpr std::array<std::uint8_t, 8> kPortraitMarker = {0x06, 0x14, 0xF0, 0x50, 0x4F, 0x52, 0x54, 0x01};
// The profile record that holds the portrait.
constexpr std::array<std::uint8_t, 1> kPortraitPath = {0x14};
// Bytes of a block shown when it holds no portrait.
constexpr std::size_t kPrefixShown = 96;

bool avatars_traced() { return native::stream::trace_switches().avatars; }

// Gives a copy of the announced field, or none when the handle has not been announced; here it
// only feeds the trace.
std::optional<native::model::PresenceField> announced(const native::presence::PresenceDirectory& directory,
                                                      std::uint32_t handle) {
  const auto found = directory.announced().find(handle);
  if (found == directory.announced().end()) return std::nullopt;
  return found->second;
}

}  // namespace

// Searches for the first marker and decodes the number right behind it. A later marker is not
// tried when the first one is followed by something unusable.
std::optional<std::uint32_t> portrait_key(std::span<const std::uint8_t> data) {
  const auto marker = std::search(data.begin(), data.end(), kPortraitMarker.begin(), kPortraitMarker.end());
  if (marker == data.end()) return std::nullopt;
  const auto rest = data.subspan(static_cast<std::size_t>(marker - data.begin()) + kPortraitMarker.size());
  if (rest.empty()) return std::nullopt;
  const std::uint8_t b = rest[0];
  std::uint64_t value = 0;
  // A zero byte is a complete value of its own and gives key 0, which differs from having no key.
  if (b != 0) {
    if (b < 0xB0) return std::nullopt;
    // The high four bits give the count of following bytes, from 0 for 0xB0 to 4 for 0xF0.
    // Example: D2 01 02 has n = 2 and starts with 2, so the value is 0x20102 and the key 0x10081.
    const std::size_t n = (b >> 4) - 11;
    // The subtraction cannot wrap, because an empty rest has already returned.
    if (rest.size() - 1 < n) return std::nullopt;
    value = b & 0x0F;
    for (std::size_t i = 1; i <= n; ++i) value = (value << 8) | rest[i];
    // Four low bits and four bytes can make 36 bits, while the key must fit 32 after the shift. F1
    // FF FF FF FF still passes and gives key 0xFFFFFFFF; F2 00 00 00 00 is 2^33 and gives none.
    if (value >= (std::uint64_t{1} << 33)) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value >> 1);
}

// Only takes notes: the joined channels and friends do not yet show this record, so members are
// marked here and looked at later by refresh_members() and collect_requests().
bool PresenceTracker::observe(const native::model::IncomingMessage& message) {
  switch (native::model::incoming_kind(message)) {
    case IncomingKind::ChatMembership: {
      // Joins replace a member, leaves remove one, statuses rename one: each
      // is looked at again once the page is applied.
      const auto& page = *incoming_if<IncomingKind::ChatMembership>(message);
      // The key is marked whatever the kind of change. For a member that left, the refresh finds
      // nothing under the key and drops it from the indexes.
      for (const auto& change : page.changes) dirty_.insert(key_of(page.channel_index, change.member_handle));
      return false;
    }
    case IncomingKind::Friends:
    // The flag makes the next collect_requests() walk the friends, which by then include this
    // record.
    case IncomingKind::FriendToons: friends_changed_ = true; return false;
    case IncomingKind::PresenceFields: {
      const auto& fields = *incoming_if<IncomingKind::PresenceFields>(message);
      directory_.announce(fields);
      take_directory_changes();
      if (avatars_traced()) {
        native::stream::trace_line(fmt::format("presence-fields count={} profile={} avatar={}\n", fields.entries.size(),
                                               native::model::debug_text(announced(directory_, 0x10014)),
                                               native::model::debug_text(announced(directory_, 0x10013))));
      }
      return false;
    }
    case IncomingKind::PresenceUpdate: {
      const auto& update = *incoming_if<IncomingKind::PresenceUpdate>(message);
      auto identity = directory_.apply(update);
      // Runs before the result is checked, so changes the directory reports are marked even when
      // the update itself is refused.
      take_directory_changes();
      if (!identity) {
        // Presence that cannot be taken in never ends the session.
        if (avatars_traced()) {
          native::stream::trace_line(fmt::format("presence-update ignored: {}\n", identity.error().message()));
        }
        return false;
      }
      if (avatars_traced() && (identity->account || identity->profile || identity->avatar || identity->clan_tag)) {
        native::stream::trace_line(
            fmt::format("presence-identity local={} master={} account={} profile={} avatar={} clan_tag={}\n",
                        update.local_presence_id, update.master_presence_id,
                        native::model::debug_text(identity->account), native::model::debug_text(identity->profile),
                        native::model::debug_text(identity->avatar), native::model::debug_text(identity->clan_tag)));
      }
      return identity->account.has_value();
    }
    case IncomingKind::ProfileRead: return portrait_answer(*incoming_if<IncomingKind::ProfileRead>(message));
    default: return false;
  }
}

// Matches an answer to its read by request id and finishes that read, except for a start that
// promises data. The first block ends the read, so another answer with the same id counts as
// unmatched. True means that a read finished, with or without a portrait.
bool PresenceTracker::portrait_answer(const native::model::ProfileReadResponse& response) {
  const auto pending = pending_reads_.find(response.request_id);
  if (pending == pending_reads_.end()) {
    if (avatars_traced()) {
      native::stream::trace_line(fmt::format("avatar-response unmatched request={} result={}\n", response.request_id,
                                             native::model::debug_text(response.result)));
    }
    return false;
  }
  const auto* start = std::get_if<native::model::ProfileReadStart>(&response.result);
  // The pending entry stays, and with it one of the kMaxPendingReads places, until the block
  // arrives.
  if (start != nullptr && start->packet_count != 0) return false;  // the data follows in blocks
  // Copied, not referenced: the erase on the next line destroys the map entry it comes from.
  const native::model::ProfileAddress profile = pending->second;
  pending_reads_.erase(pending);

  const auto* block = std::get_if<native::model::ProfileReadBlock>(&response.result);
  if (block == nullptr) {
    // An empty, cached or failed read: the profile shows no portrait.
    if (avatars_traced()) {
      native::stream::trace_line(fmt::format("avatar-response request={} address={} terminal={}\n", response.request_id,
                                             native::model::debug_text(profile),
                                             native::model::debug_text(response.result)));
    }
    // The empty entry records that the read is over. Without it queue_profile() would ask for the
    // same profile again.
    portrait_cache_.insert_or_assign(profile, std::nullopt);
    if (const auto waiting = by_profile_.find(profile); waiting != by_profile_.end()) {
      dirty_.insert(waiting->second.begin(), waiting->second.end());
    }
    return true;
  }
  std::optional<ImageTableEntry> portrait;
  // The portrait stays empty both when the block yields no key and when the catalogue has no entry
  // for it; either way the outcome is cached below.
  if (const auto key = portrait_key(block->data)) portrait = portrait_catalog::lookup(*key);
  if (avatars_traced()) {
    if (portrait) {
      native::stream::trace_line(
          fmt::format("avatar-resolved table={} offset={}\n", portrait->table_id, portrait->offset));
    } else {
      const std::span<const std::uint8_t> data(block->data);
      native::stream::trace_line(
          fmt::format("avatar-response contained no selected portrait block_prefix={}\n",
                      native::stream::hex_list(data.first(std::min(data.size(), kPrefixShown)))));
    }
  }
  portrait_cache_.insert_or_assign(profile, portrait);
  if (const auto waiting = by_profile_.find(profile); waiting != by_profile_.end()) {
    dirty_.insert(waiting->second.begin(), waiting->second.end());
  }
  return true;
}

// Translates the directory's changed presence ids into member keys through by_presence_. Ids that
// no indexed member carries are passed over.
void PresenceTracker::take_directory_changes() {
  auto changes = directory_.take_changes();
  if (changes.everything) {
    // The single ids need no look-up then, because refresh_members() marks every member with a
    // presence id itself.
    all_dirty_ = true;
    return;
  }
  for (const std::uint32_t id : changes.ids) {
    if (const auto members = by_presence_.find(id); members != by_presence_.end()) {
      dirty_.insert(members->second.begin(), members->second.end());
    }
  }
}

// Moves a member from its old index entries to the new ones, using indexed_ to know where it
// stood. Passing none for both removes it altogether. The three maps must change together, or a
// presence change would reach the wrong members.
void PresenceTracker::index_member(MemberKey key, std::optional<std::uint32_t> presence,
                                   std::optional<native::model::ProfileAddress> awaited_profile) {
  // Creates an empty entry for a new key, so a first call finds nothing to remove. The reference
  // is not used after the erase at the end.
  Indexed& was = indexed_[key];
  if (was.presence != presence) {
    if (was.presence) {
      auto& members = by_presence_[*was.presence];
      members.erase(key);
      // Dropping empty sets keeps the index from growing with every id that once had a member.
      if (members.empty()) by_presence_.erase(*was.presence);
    }
    if (presence) by_presence_[*presence].insert(key);
  }
  if (was.profile != awaited_profile) {
    if (was.profile) {
      auto& members = by_profile_[*was.profile];
      members.erase(key);
      if (members.empty()) by_profile_.erase(*was.profile);
    }
    if (awaited_profile) by_profile_[*awaited_profile].insert(key);
  }
  if (!presence && !awaited_profile) {
    indexed_.erase(key);
  } else {
    was = Indexed{presence, awaited_profile};
  }
}

// Queued profiles do not count while all read places are taken, since send_requests() could not
// send them: 8 pending and 5 queued is settled, 7 pending and 5 queued is not.
bool PresenceTracker::settled() const {
  // Each clause is what makes one follow-up return at once: refresh_members,
  // collect_requests (and its trace), send_requests.
  return !all_dirty_ && dirty_.empty() && refreshed_.empty() && !friends_changed_ && !avatars_traced() &&
         account_queue_.empty() && (profile_queue_.empty() || pending_reads_.size() >= kMaxPendingReads);
}

// Works through the marked keys only, compares each member field with the directory before writing
// it, and reports a channel only when some field really differed.
std::vector<std::uint8_t> PresenceTracker::refresh_members(std::map<std::uint8_t, JoinedChannel>& joined) {
  // Most records change no member: nothing to walk, nothing to build.
  if (!all_dirty_ && dirty_.empty()) return {};
  if (all_dirty_) {
    all_dirty_ = false;
    for (const auto& [slot, channel] : joined) {
      for (const auto& [handle, member] : channel.members) {
        // Members without a presence id are left out, as there is no identity to read for them.
        // Keys marked singly before remain in the set.
        if (member.presence_id) dirty_.insert(key_of(slot, handle));
      }
    }
  }
  // The set is emptied before the loop, so a key inserted again below waits for the next call and
  // does not disturb this iteration.
  std::set<MemberKey> keys = std::exchange(dirty_, {});
  std::set<std::uint8_t> changed_slots;
  for (const MemberKey key : keys) {
    // Undoes key_of(): key 0x200000007 is slot 2, handle 7.
    const auto slot = static_cast<std::uint8_t>(key >> 32);
    const auto handle = static_cast<std::uint32_t>(key);
    const auto channel = joined.find(slot);
    ChannelMember* found = nullptr;
    if (channel != joined.end()) {
      if (auto m = channel->second.members.find(handle); m != channel->second.members.end()) found = &m->second;
    }
    if (found == nullptr || !found->presence_id) {
      index_member(key, std::nullopt, std::nullopt);  // gone, or nothing to follow
      continue;
    }
    ChannelMember& member = *found;
    bool changed = false;
    const std::uint32_t old_id = *member.presence_id;
    const auto identity = directory_.identity(old_id);

    // The server may have moved the member to a newer local presence id.
    std::uint32_t canonical = old_id;
    // Two steps lead to the newer id. If 5 links to 9 and local_ids() maps 9 to 12, the member
    // goes from 5 to 12; without a link the old id itself is looked up in local_ids().
    if (auto link = directory_.links().find(old_id); link != directory_.links().end()) canonical = link->second;
    if (auto local = directory_.local_ids().find(canonical);
        local != directory_.local_ids().end() && local->second != old_id) {
      member.presence_id = local->second;
      changed = true;
      // Its new id's identity is what the next refresh reads.
      dirty_.insert(key);
    }

    std::optional<ImageTableEntry> avatar = identity.avatar;
    // The identity's own avatar wins over the portrait read from the profile. A cached read
    // without a portrait leaves the avatar empty.
    if (!avatar && identity.profile) {
      if (auto cached = portrait_cache_.find(*identity.profile); cached != portrait_cache_.end()) {
        avatar = cached->second;
      }
    }
    if (avatar != member.avatar) {
      member.avatar = avatar;
      changed = true;
    }
    if (identity.presence_state != member.presence_state) {
      member.presence_state = identity.presence_state;
      changed = true;
    }
    if (identity.clan_tag != member.clan_tag) {
      member.clan_tag = identity.clan_tag;
      changed = true;
      if (member.clan_tag && avatars_traced()) {
        native::stream::trace_line(fmt::format("roster-clan-tag presence={} name={} clan_tag={}\n", old_id,
                                               native::model::debug_text(member.display_name),
                                               native::model::debug_text(*member.clan_tag)));
      }
    }
    // Indexed under the id the member now carries, which may be the newer one. A member with its
    // own avatar waits for no profile, so a portrait answer will not mark it.
    index_member(key, member.presence_id, identity.avatar ? std::nullopt : identity.profile);
    // Added even when nothing visible changed: the identity may have gained a profile whose
    // portrait still has to be read.
    refreshed_.insert(key);
    if (changed) changed_slots.insert(slot);
  }
  return std::vector<std::uint8_t>(changed_slots.begin(), changed_slots.end());
}

void PresenceTracker::collect_requests(const std::map<std::uint8_t, JoinedChannel>& joined, const FriendMap& friends) {
  // Each key is looked up again, and one whose channel, member or presence id is missing is
  // skipped. The identity is read under the member's present id, which the refresh may just have
  // replaced.
  for (const MemberKey key : std::exchange(refreshed_, {})) {
    const auto channel = joined.find(static_cast<std::uint8_t>(key >> 32));
    if (channel == joined.end()) continue;
    const auto member = channel->second.members.find(static_cast<std::uint32_t>(key));
    if (member == channel->second.members.end() || !member->second.presence_id) continue;
    const auto identity = directory_.identity(*member->second.presence_id);
    if (identity.profile && !identity.avatar) queue_profile(*identity.profile);
  }
  if (std::exchange(friends_changed_, false)) {
    for (const auto& [identity, entry] : friends) {
      // Offered for every friend on each walk; queue_profile() filters out those already known.
      if (entry.profile) queue_profile(*entry.profile);
      const auto* account = std::get_if<native::model::FriendAccount>(&identity);
      if (account == nullptr || entry.toon_name) continue;
      // queued_accounts_ covers requests still waiting and requested_accounts_ those already taken
      // up, so repeated friend changes do not ask twice for one account.
      if (requested_accounts_.contains(account->id) || queued_accounts_.contains(account->id)) continue;
      queued_accounts_.insert(account->id);
      account_queue_.push_back(account->id);
    }
  }
  if (avatars_traced()) trace_request_counts(joined, friends);
}

void PresenceTracker::trace_request_counts(const std::map<std::uint8_t, JoinedChannel>& joined,
                                           const FriendMap& friends) const {
  // Only the trace walks everything: it reports totals.
  std::size_t members = 0;
  std::size_t member_profiles = 0;
  for (const auto& [slot, channel] : joined) {
    for (const auto& [handle, member] : channel.members) {
      if (!member.presence_id) continue;
      ++members;
      if (directory_.identity(*member.presence_id).profile) ++member_profiles;
    }
  }
  // Without a member that has a presence id no line is written, even if friends have profiles.
  if (members == 0) return;
  std::size_t friend_profiles = 0;
  for (const auto& [identity, entry] : friends) friend_profiles += entry.profile ? 1 : 0;
  native::stream::trace_line(fmt::format(
      "avatar-roster members={} profiles={} friend_profiles={} queued={} pending={} cached={}\n", members,
      member_profiles, friend_profiles, profile_queue_.size(), pending_reads_.size(), portrait_cache_.size()));
}

// A profile moves from queued_profiles_ to pending_reads_ to portrait_cache_, so looking in all
// three keeps it from being read twice. The pending reads are keyed by request id and have to be
// scanned, but there are at most kMaxPendingReads of them.
void PresenceTracker::queue_profile(const native::model::ProfileAddress& profile) {
  if (portrait_cache_.contains(profile) || queued_profiles_.contains(profile)) return;
  for (const auto& [id, reading] : pending_reads_) {
    if (reading == profile) return;
  }
  // The set answers whether a profile is queued and the deque keeps the order; both must be
  // changed together, here and in send_requests().
  queued_profiles_.insert(profile);
  profile_queue_.push_back(profile);
}

// Empties the account queue first, without a limit, then fills the free read places. Entries leave
// their queue before the record is built, and records built before a failure stay in the outbox.
error::Result<void> PresenceTracker::send_requests(const native::protocol::Zo2NativeProtocol& protocol, Outbox& out) {
  while (!account_queue_.empty()) {
    const std::uint32_t account = account_queue_.front();
    account_queue_.pop_front();
    queued_accounts_.erase(account);
    // Noted as requested before the record is built, so an account whose request fails to build is
    // not queued again.
    if (!requested_accounts_.insert(account).second) continue;
    if (avatars_traced()) native::stream::trace_line(fmt::format("friend-profile-request account={}\n", account));
    out.records.push_back(TRY(protocol.friend_toons(account)));
  }
  // With 6 reads outstanding and 5 profiles queued, 2 go out now and 3 wait until answers free a
  // place.
  while (pending_reads_.size() < kMaxPendingReads && !profile_queue_.empty()) {
    const native::model::ProfileAddress profile = profile_queue_.front();
    profile_queue_.pop_front();
    queued_profiles_.erase(profile);
    const std::uint32_t id = next_request_id_++;
    if (avatars_traced()) {
      native::stream::trace_line(fmt::format("avatar-request id={} address={} path={}\n", id,
                                             native::model::debug_text(profile),
                                             native::stream::hex_list(kPortraitPath)));
    }
    out.records.push_back(TRY(protocol.profile_read(id, profile.id, profile.label, kPortraitPath)));
    // Entered only once the record exists, so a failed build takes up no read place. The id is
    // what portrait_answer() later finds the profile by.
    pending_reads_.emplace(id, profile);
  }
  return {};
}

}  // namespace chat::session
