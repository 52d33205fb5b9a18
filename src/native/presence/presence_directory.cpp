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
constexpr std::uint32_t kTracedLast = 0x1001F;

}  // namespace

void PresenceDirectory::announce(const model::PresenceFields& fields) {
  for (const model::PresenceField& field : fields.entries) announced_[field.handle] = field;
}

std::optional<bool> PresenceDirectory::online_of(std::uint32_t stored) const {
  const auto it = online_.find(stored);
  if (it == online_.end()) return std::nullopt;
  return it->second;
}

error::Result<PresenceIdentity> PresenceDirectory::apply(const model::PresenceUpdate& update) {
  const std::uint32_t local = update.local_presence_id;
  const std::uint32_t master = update.master_presence_id;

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
      std::string hex;
      for (std::size_t i = offset; i < end; ++i) hex += fmt::format("{:02x}", data[i]);
      stream::trace_line(fmt::format("presence-field local={} master={} handle=0x{:08x} type={} bytes={}\n", local,
                                     master, handle, field->second.identifier, hex));
    }
    values.emplace_back(handle, std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(offset),
                                                          data.begin() + static_cast<std::ptrdiff_t>(end)));
    offset = end;
  }
  if (offset != data.size() || used_sizes != update.variable_sizes.size()) {
    return error::fail(protocol_error(fmt::format(
        "presence update field sizes do not cover the payload: data_bytes={}, consumed_bytes={}, "
        "variable_sizes={}, consumed_variable_sizes={}",
        data.size(), offset, update.variable_sizes.size(), used_sizes)));
  }

  relink(local, stored);
  relink(master, stored);
  if (local != 0) links_[local] = stored;
  if (master != 0) links_[master] = stored;
  if (local != 0) local_ids_[stored] = local;

  PresenceRecord& record = records_[stored];
  for (std::uint32_t handle : update.cleared_handles) record.erase(handle);
  for (auto& [handle, value] : values) record[handle] = std::move(value);
  online_[stored] = update.online;

  PresenceIdentity result = build_identity(record, announced_, update.online);
  rebuild_lookups();
  return result;
}

void PresenceDirectory::relink(std::uint32_t id, std::uint32_t stored) {
  const auto link = links_.find(id);
  if (link == links_.end() || link->second == stored) return;
  const std::uint32_t old = link->second;

  if (auto moved = records_.find(old); moved != records_.end()) {
    PresenceRecord values = std::move(moved->second);
    records_.erase(moved);
    PresenceRecord& target = records_[stored];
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
  for (auto& [from, to] : links_) {
    if (to == old) to = stored;
  }
}

void PresenceDirectory::rebuild_lookups() {
  accounts_.clear();
  profiles_.clear();
  toons_.clear();
  // Per account: (rank, local id) of the presence chosen so far.
  std::map<std::uint32_t, std::pair<int, std::uint32_t>> candidates;
  for (const auto& [stored, record] : records_) {
    const auto local = local_ids_.find(stored);
    if (local == local_ids_.end()) continue;
    const PresenceIdentity identity = build_identity(record, announced_, online_of(stored));
    if (identity.account) {
      int rank = 0;
      if (record.contains(0x1001B)) {
        rank = 2;
      } else if (record.contains(0x10005)) {
        rank = 1;
      } else {
        for (const auto& [handle, value] : record) {
          const auto field = announced_.find(handle);
          if (field != announced_.end() && field->second.identifier == 21) {
            rank = 1;
            break;
          }
        }
      }
      auto [it, inserted] = candidates.try_emplace(*identity.account, rank, local->second);
      if (!inserted && rank > it->second.first) it->second = {rank, local->second};
    }
    if (identity.profile) profiles_[*identity.profile] = local->second;
    if (identity.toon) toons_[*identity.toon] = local->second;
  }
  for (const auto& [account, candidate] : candidates) accounts_[account] = candidate.second;
}

PresenceIdentity PresenceDirectory::identity(std::uint32_t presence_id) const {
  std::uint32_t id = presence_id;
  if (const auto link = links_.find(id); link != links_.end()) id = link->second;
  const auto record = records_.find(id);
  static const PresenceRecord kEmpty;
  return build_identity(record != records_.end() ? record->second : kEmpty, announced_, online_of(id));
}

std::optional<std::uint32_t> PresenceDirectory::presence_for_profile(const model::ProfileAddress& address) const {
  const auto it = profiles_.find(address);
  if (it == profiles_.end()) return std::nullopt;
  return it->second;
}

}  // namespace native::presence
