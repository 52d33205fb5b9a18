/*
 * Merges presence updates into one record per presence and keeps reverse lookups from account,
 * profile and toon to a local presence id. A presence may be known by a local and a master id;
 * both link to one stored id, which keys the records, online flags and local ids. Fields must be
 * announced before an update can carry them, since the announcement gives their sizes. An accepted
 * update joins the ids, changes the record, refreshes the lookups and notes the changed ids.
 */
#include "native/presence/presence_directory.hpp"

#include <limits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "native/stream/environment.hpp"

namespace native::presence {

namespace {

error::Error protocol_error(std::string text) { return error::Error::native_protocol(std::move(text)); }

// The handles whose values the field trace shows.
constexpr std::uint32_t kTracedFirst = 0x10003;
// The range is inclusive at both ends.
constexpr std::uint32_t kTracedLast = 0x1001F;

}  // namespace

void PresenceDirectory::announce(const model::PresenceFields& fields) {
  // A handle announced again takes the newer definition.
  for (const model::PresenceField& field : fields.entries) announced_[field.handle] = field;
  changes_.everything = true;
  // A new definition can change how stored values are read, so every contribution is suspect. The
  // next accepted update rebuilds the lookups; until then they keep their old answers.
  lookups_stale_ = true;
}

// No value means that no update has set the flag, which differs from a known false.
std::optional<bool> PresenceDirectory::online_of(std::uint32_t stored) const {
  const auto it = online_.find(stored);
  if (it == online_.end()) return std::nullopt;
  return it->second;
}

error::Result<PresenceIdentity> PresenceDirectory::apply(const model::PresenceUpdate& update) {
  const std::uint32_t local = update.local_presence_id;
  const std::uint32_t master = update.master_presence_id;

  // An existing link wins over the raw ids, the master's before the local's. If local 5 was stored
  // alone as 5 and an update brings local 5 with a new master 9, the record stays under 5 and 9 is
  // linked to it.
  std::uint32_t stored = master != 0 ? master : local;
  if (master != 0 && links_.contains(master)) {
    stored = links_.at(master);
  } else if (local != 0 && links_.contains(local)) {
    stored = links_.at(local);
  }
  if (stored == 0) return error::fail(protocol_error("presence update has no identity"));

  // Cut the field data into values before anything changes.
  const std::vector<std::uint8_t>& data = update.field_data;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> values;
  std::size_t offset = 0;
  std::size_t used_sizes = 0;
  // With handles of fixed size 4, variable and variable, and variable sizes 2 and 3, the values
  // start at offsets 0, 4 and 6 and the data must be 9 bytes long.
  for (std::uint32_t handle : update.handles) {
    const auto field = announced_.find(handle);
    if (field == announced_.end()) {
      return error::fail(protocol_error(fmt::format("presence field {} was not announced", handle)));
    }
    std::size_t size = 0;
    if (field->second.fixed_size) {
      size = *field->second.fixed_size;
    } else {
      if (used_sizes == update.variable_sizes.size()) {
        return error::fail(protocol_error("presence update omits a variable field size"));
      }
      size = update.variable_sizes[used_sizes++];
    }
    // Compared by subtraction so that the sum below cannot wrap round and pass the length check.
    if (size > std::numeric_limits<std::size_t>::max() - offset) {
      return error::fail(protocol_error("presence field size overflows"));
    }
    const std::size_t end = offset + size;
    if (end > data.size()) {
      return error::fail(protocol_error(fmt::format(
          "presence update field data is shorter than announced: data_bytes={}, offset={}, field_handle={}, "
          "field_size={}, handles={}, variable_sizes={}",
          data.size(), offset, handle, size, update.handles.size(), update.variable_sizes.size())));
    }
    if (handle >= kTracedFirst && handle <= kTracedLast && stream::trace_switches().presence_links) {
      stream::trace_line(fmt::format("presence-field local={} master={} handle=0x{:08x} type={} bytes={}\n", local,
                                     master, handle, field->second.identifier,
                                     stream::hex_run(std::span(data).subspan(offset, end - offset))));
    }
    values.emplace_back(handle, std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(offset),
                                                          data.begin() + static_cast<std::ptrdiff_t>(end)));
    offset = end;
  }
  // Left-over bytes or sizes mean the announcement and the update disagree, so the cuts above
  // cannot be relied on.
  if (offset != data.size() || used_sizes != update.variable_sizes.size()) {
    return error::fail(protocol_error(
        fmt::format("presence update field sizes do not cover the payload: data_bytes={}, consumed_bytes={}, "
                    "variable_sizes={}, consumed_variable_sizes={}",
                    data.size(), offset, update.variable_sizes.size(), used_sizes)));
  }

  // No check follows this point. Joining comes before the new values are written, so the update
  // overrides whatever the old record brings along.
  relink(local, stored);
  relink(master, stored);
  if (local != 0) link(local, stored);
  if (master != 0) link(master, stored);
  if (local != 0) local_ids_[stored] = local;

  PresenceRecord& record = records_[stored];
  // Clearing comes first, so a handle both cleared and set keeps its new value.
  for (std::uint32_t handle : update.cleared_handles) record.erase(handle);
  for (auto& [handle, value] : values) record[handle] = std::move(value);
  online_[stored] = update.online;

  PresenceIdentity result = build_identity(record, announced_, update.online);
  // A rebuild covers this record as well, so one of the two is enough.
  if (lookups_stale_) {
    rebuild_lookups();
  } else {
    update_lookups(stored);
  }
  // The stored id is normally among its own links too, so the list can hold an id twice.
  changes_.ids.push_back(stored);
  if (const auto from = linked_from_.find(stored); from != linked_from_.end()) {
    changes_.ids.insert(changes_.ids.end(), from->second.begin(), from->second.end());
  }
  return result;
}

// Keeps `links_` and `linked_from_` as inverses of each other; both must change together.
void PresenceDirectory::link(std::uint32_t id, std::uint32_t stored) {
  const auto [it, added] = links_.try_emplace(id, stored);
  if (added) {
    linked_from_[stored].push_back(id);
    return;
  }
  if (it->second == stored) return;
  // relink has moved every link of the old target already; this is only
  // reached for a link it did not know.
  auto& from = linked_from_[it->second];
  std::erase(from, id);
  // `it->second` still names the old target here, so this must run before it is overwritten.
  if (from.empty()) linked_from_.erase(it->second);
  it->second = stored;
  linked_from_[stored].push_back(id);
}

// Moves everything kept under the old target of `id` to `stored`. If 5 and 9 were separate
// presences and one update names both, record 5 is folded into 9 and each id that pointed to 5 now
// points to 9.
void PresenceDirectory::relink(std::uint32_t id, std::uint32_t stored) {
  const auto link = links_.find(id);
  if (link == links_.end() || link->second == stored) return;
  const std::uint32_t old = link->second;

  if (auto moved = records_.find(old); moved != records_.end()) {
    PresenceRecord values = std::move(moved->second);
    records_.erase(moved);
    PresenceRecord& target = records_[stored];
    // Values the target already has are kept; the old record only fills gaps. The online flag and
    // local id follow the same rule.
    for (auto& [handle, value] : values) target.try_emplace(handle, std::move(value));
  }
  if (auto flag = online_.find(old); flag != online_.end()) {
    const bool value = flag->second;
    online_.erase(flag);
    online_.try_emplace(stored, value);
  }
  if (auto local = local_ids_.find(old); local != local_ids_.end()) {
    const std::uint32_t value = local->second;
    local_ids_.erase(local);
    local_ids_.try_emplace(stored, value);
  }
  if (auto from = linked_from_.find(old); from != linked_from_.end()) {
    std::vector<std::uint32_t> moved = std::move(from->second);
    linked_from_.erase(from);
    // Repointing all of them keeps links one step deep, which `identity` relies on.
    for (const std::uint32_t other : moved) links_[other] = stored;
    auto& target = linked_from_[stored];
    target.insert(target.end(), moved.begin(), moved.end());
  }
  // The old presence is gone: whoever named it sees the new one now.
  changes_.ids.push_back(old);
  // The old record is gone, so this only withdraws its contribution. Stale lookups are cleared by
  // the rebuild anyway.
  if (!lookups_stale_) update_lookups(old);
}

// What one record offers to the lookups. A record without a local id offers nothing, because the
// lookups answer with local ids.
std::optional<PresenceDirectory::Contribution> PresenceDirectory::contribution_of(std::uint32_t stored) const {
  const auto record = records_.find(stored);
  const auto local = local_ids_.find(stored);
  if (record == records_.end() || local == local_ids_.end()) return std::nullopt;
  const PresenceIdentity identity = build_identity(record->second, announced_, online_of(stored));
  Contribution c;
  c.local = local->second;
  c.account = identity.account;
  // The rank decides between presences of the same account: 2 with handle 0x1001B, 1 with handle
  // 0x10005 or a field of identifier 21, otherwise the default.
  if (identity.account) {
    if (record->second.contains(0x1001B)) {
      c.rank = 2;
    } else if (record->second.contains(0x10005)) {
      c.rank = 1;
    } else {
      for (const auto& [handle, value] : record->second) {
        const auto field = announced_.find(handle);
        if (field != announced_.end() && field->second.identifier == 21) {
          c.rank = 1;
          break;
        }
      }
    }
  }
  c.profile = identity.profile;
  c.toon = identity.toon;
  return c;
}

// Candidates map stored id to local id: with 4 to 11 and 9 to 12, the lookup answers 12. Without
// candidates the key is removed.
template <class Key>
void PresenceDirectory::settle(std::map<Key, std::uint32_t>& lookup,
                               const std::map<Key, std::map<std::uint32_t, std::uint32_t>>& candidates,
                               const Key& key) {
  const auto found = candidates.find(key);
  if (found == candidates.end() || found->second.empty()) {
    lookup.erase(key);
  } else {
    lookup[key] = found->second.rbegin()->second;  // the highest stored id wins
  }
}

// Keys are the negated rank and the stored id, so {-2, 8} sorts before {-1, 3}, and {-1, 3} before
// {-1, 6}.
void PresenceDirectory::settle_account(std::uint32_t account) {
  const auto found = account_candidates_.find(account);
  if (found == account_candidates_.end() || found->second.empty()) {
    accounts_.erase(account);
  } else {
    accounts_[account] = found->second.begin()->second;  // best rank, then lowest stored id
  }
}

// Replaces one record's part in the lookups: the old contribution is withdrawn, then the present
// one is entered, and each key touched is settled again.
void PresenceDirectory::update_lookups(std::uint32_t stored) {
  if (const auto old = contributions_.find(stored); old != contributions_.end()) {
    // The remembered copy is needed because the record has already changed and no longer tells
    // which keys it was entered under.
    const Contribution c = old->second;
    contributions_.erase(old);
    if (c.account) {
      auto& candidates = account_candidates_[*c.account];
      candidates.erase({-c.rank, stored});
      if (candidates.empty()) account_candidates_.erase(*c.account);
      settle_account(*c.account);
    }
    if (c.profile) {
      auto& candidates = profile_candidates_[*c.profile];
      candidates.erase(stored);
      if (candidates.empty()) profile_candidates_.erase(*c.profile);
      settle(profiles_, profile_candidates_, *c.profile);
    }
    if (c.toon) {
      auto& candidates = toon_candidates_[*c.toon];
      candidates.erase(stored);
      if (candidates.empty()) toon_candidates_.erase(*c.toon);
      settle(toons_, toon_candidates_, *c.toon);
    }
  }
  const auto now = contribution_of(stored);
  // A removed record, or one with no local id yet, stays out of the lookups.
  if (!now) return;
  contributions_.emplace(stored, *now);
  if (now->account) {
    account_candidates_[*now->account].emplace(std::pair{-now->rank, stored}, now->local);
    settle_account(*now->account);
  }
  if (now->profile) {
    profile_candidates_[*now->profile].emplace(stored, now->local);
    settle(profiles_, profile_candidates_, *now->profile);
  }
  if (now->toon) {
    toon_candidates_[*now->toon].emplace(stored, now->local);
    settle(toons_, toon_candidates_, *now->toon);
  }
}

// Contributions are cleared with the tables, so `update_lookups` finds nothing to withdraw and
// only adds.
void PresenceDirectory::rebuild_lookups() {
  contributions_.clear();
  account_candidates_.clear();
  profile_candidates_.clear();
  toon_candidates_.clear();
  accounts_.clear();
  profiles_.clear();
  toons_.clear();
  for (const auto& [stored, record] : records_) update_lookups(stored);
  lookups_stale_ = false;
}

// Accepts a local, master or stored id. An unknown id gives the identity of an empty record with
// no online flag.
PresenceIdentity PresenceDirectory::identity(std::uint32_t presence_id) const {
  std::uint32_t id = presence_id;
  if (const auto link = links_.find(id); link != links_.end()) id = link->second;
  const auto record = records_.find(id);
  // A named object lets the conditional below yield a reference, so the record is not copied.
  static const PresenceRecord kEmpty;
  return build_identity(record != records_.end() ? record->second : kEmpty, announced_, online_of(id));
}

std::optional<std::uint32_t> PresenceDirectory::presence_for_profile(const model::ProfileAddress& address) const {
  const auto it = profiles_.find(address);
  if (it == profiles_.end()) return std::nullopt;
  // This is the local presence id, not the stored id that keys the records.
  return it->second;
}

}  // namespace native::presence
