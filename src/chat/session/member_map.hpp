#pragma once

// The members of one channel by member handle (module chat::session).
//
// Every channel line looks its author up, and with seven channels of a
// thousand members a node-based hash map misses the cache twice per lookup
// (bucket, then the node before the one wanted). Here the members lie in
// one vector and an open-addressed table of handle and position finds
// them: the probe reads a few packed slots, then the one member.
//
// Iteration visits the members in no particular order. Unlike a node-based
// map, adding a member may move the others, and erasing moves the last one
// into the gap: references and iterators last until the next change.
// Network thread only, like the session that owns it.
//
// Example: MemberMap m; m[7].presence_id = 1; m.find(7)->second.presence_id
// is 1; m.erase(m.find(7)) leaves m empty.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "chat/session/channel_member.hpp"

namespace chat::session {

class MemberMap {
 public:
  using value_type = std::pair<std::uint32_t, ChannelMember>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  iterator begin() { return members_.begin(); }
  iterator end() { return members_.end(); }
  const_iterator begin() const { return members_.begin(); }
  const_iterator end() const { return members_.end(); }
  std::size_t size() const { return members_.size(); }
  bool empty() const { return members_.empty(); }

  iterator find(std::uint32_t handle) {
    const std::size_t at = slot_of(handle);
    return at == kNone ? end() : begin() + slots_[at].position();
  }
  const_iterator find(std::uint32_t handle) const {
    const std::size_t at = slot_of(handle);
    return at == kNone ? end() : begin() + slots_[at].position();
  }

  // Starts loading the member of that handle into the cache, so that a
  // find a little later does not wait for memory; nothing when there is none.
  void prefetch(std::uint32_t handle) const {
    if (const std::size_t at = slot_of(handle); at != kNone) {
      // Every cache line of what a line reads of its author: it can reach
      // into a third one, whose wait showed when only two were asked for.
      const ChannelMember& member = members_[slots_[at].position()].second;
      const char* last = reinterpret_cast<const char*>(&member.presence_state);
      for (const char* line = reinterpret_cast<const char*>(&member); line < last; line += 64) __builtin_prefetch(line);
      __builtin_prefetch(last);
    }
  }

  // The member of that handle, made empty when there is none.
  ChannelMember& operator[](std::uint32_t handle) {
    if (const std::size_t at = slot_of(handle); at != kNone) return members_[slots_[at].position()].second;
    return add(handle, ChannelMember{});
  }

  void insert_or_assign(std::uint32_t handle, ChannelMember member) {
    if (const std::size_t at = slot_of(handle); at != kNone) {
      members_[slots_[at].position()].second = std::move(member);
      return;
    }
    add(handle, std::move(member));
  }

  // Removes the member; the last member takes its place in the vector.
  void erase(const_iterator it);

 private:
  // Eight bytes, so that eight slots share a cache line: with seven
  // channels of a thousand members the table is what a line's author
  // lookup misses first.
  struct Slot {
    std::uint32_t handle = 0;
    std::uint32_t entry = 0;  // the position in members_ plus one; 0 while free

    bool used() const { return entry != 0; }
    std::size_t position() const { return entry - 1; }
    static Slot of(std::uint32_t handle, std::size_t position) {
      return Slot{handle, static_cast<std::uint32_t>(position + 1)};
    }
  };
  static_assert(sizeof(Slot) == 8);
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Fibonacci hashing: member handles come in runs, which this spreads.
  std::size_t home_of(std::uint32_t handle) const {
    return static_cast<std::size_t>((std::uint64_t{handle} * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  std::size_t slot_of(std::uint32_t handle) const;
  ChannelMember& add(std::uint32_t handle, ChannelMember member);
  // The table doubled, every member placed again.
  void grow();

  std::vector<value_type> members_;
  std::vector<Slot> slots_;  // a power of two long, at most half full
  unsigned shift_ = 64;
};

}  // namespace chat::session
