#include "chat/session/member_map.hpp"

namespace chat::session {

std::size_t MemberMap::slot_of(std::uint32_t handle) const {
  if (slots_.empty()) return kNone;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = home_of(handle);; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (!slot.used()) return kNone;
    if (slot.handle == handle) return at;
  }
}

ChannelMember& MemberMap::add(std::uint32_t handle, ChannelMember member) {
  // At most half full, so that a probe stays short and always ends.
  if (2 * (members_.size() + 1) > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = home_of(handle);
  while (slots_[at].used()) at = (at + 1) & mask;
  slots_[at] = Slot::of(handle, members_.size());
  return members_.emplace_back(handle, std::move(member)).second;
}

void MemberMap::grow() {
  const std::size_t size = slots_.empty() ? 16 : 2 * slots_.size();
  shift_ = 64;
  for (std::size_t n = size; n > 1; n >>= 1) --shift_;
  slots_.assign(size, Slot{});
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    std::size_t at = home_of(members_[i].first);
    while (slots_[at].used()) at = (at + 1) & mask;
    slots_[at] = Slot::of(members_[i].first, i);
  }
}

void MemberMap::erase(const_iterator it) {
  const std::size_t position = static_cast<std::size_t>(it - members_.cbegin());
  std::size_t hole = slot_of(it->first);
  if (hole == kNone) return;
  // The last member moves into the gap; its slot follows it.
  const std::size_t last = members_.size() - 1;
  if (position != last) {
    slots_[slot_of(members_[last].first)] = Slot::of(members_[last].first, position);
    members_[position] = std::move(members_[last]);
  }
  members_.pop_back();
  // Linear probing without tombstones: later slots of the run move back
  // into the hole when their home lies at or before it.
  const std::size_t mask = slots_.size() - 1;
  slots_[hole] = Slot{};
  for (std::size_t at = (hole + 1) & mask; slots_[at].used(); at = (at + 1) & mask) {
    const std::size_t home = home_of(slots_[at].handle);
    // Whether `home` lies cyclically in (hole, at]: then the slot stays.
    const bool stays = hole < at ? (hole < home && home <= at) : (hole < home || home <= at);
    if (stays) continue;
    slots_[hole] = slots_[at];
    slots_[at] = Slot{};
    hole = at;
  }
}

}  // namespace chat::session
