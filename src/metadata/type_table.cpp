/*
 * Turns validated shapes into look-up entries and caches them per type id. A look-up goes through
 * get, which returns the published slot or has build read the shape, convert it and publish the
 * result. A slot holds either an entry or the error its record gave, and once published it stays
 * unchanged until the table is destroyed. The second array points into those slots and owns
 * nothing.
 */
#include "metadata/type_table.hpp"

#include <algorithm>

#include "metadata/protocol_metadata.hpp"
#include "metadata/shape_view.hpp"

namespace metadata {

namespace {

// Declared indices searched one by one up to this many; longer lists get a
// sorted map.
constexpr std::size_t kLinearSearch = 8;

}  // namespace

// Leaves fast false for fixed ranges, for 0 or more than 64 bits and for reversed limits; the
// caller then has only the plain range to work from.
RangeEntry RangeEntry::of(const IntegerRange& range) {
  RangeEntry entry;
  entry.range = range;
  if (range.is_fixed() || range.bits == 0 || range.bits > 64 || range.max < range.min) return entry;
  const Int128 span = range.max - range.min;
  entry.fast = true;
  entry.bits = range.bits;
  // A span too wide for 64 bits is capped, because no 64-bit raw value can exceed it. With min 5
  // and max 260 the span, and so max_raw, is 255.
  entry.max_raw = span > static_cast<Int128>(UINT64_MAX) ? UINT64_MAX : static_cast<std::uint64_t>(span);
  return entry;
}

// Answers in one of three ways: arithmetic for implicit indices, binary search when the sorted map
// exists, otherwise a scan of the members.
std::optional<std::size_t> TypeEntry::position_of(Int128 index) const {
  if (implicit_indices) {
    const Int128 min = range->range.min;
    // The limits are tested before the subtraction, so the cast never sees a negative value. With
    // min 5 and max 9, index 7 gives position 2 and index 10 gives none.
    if (member_count == 0 || index < min || index > range->range.max) return std::nullopt;
    return static_cast<std::size_t>(index - min);
  }
  if (!index_map_.empty()) {
    const auto it = std::lower_bound(index_map_.begin(), index_map_.end(), index,
                                     [](const auto& entry, Int128 key) { return entry.first < key; });
    // lower_bound stops at the first index not below the key, which may be a larger one, so
    // equality still has to be tested.
    if (it == index_map_.end() || it->first != index) return std::nullopt;
    return it->second;
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].index == index) return i;
  }
  return std::nullopt;
}

TypeEntry TypeEntry::from_shape(const ShapeView& shape) {
  TypeEntry entry;
  entry.kind = shape.kind();
  entry.type_id = shape.type_id();
  if (shape.range()) {
    entry.range = RangeEntry::of(*shape.range());
    if (entry.kind == TypeKind::String) {
      const IntegerRange& r = *shape.range();
      // A character takes at most four bytes in UTF-8: 5 bits with max 20 become 7 bits with max
      // 80. The minimum is kept, and a fixed range is used unchanged.
      entry.string_range = RangeEntry::of(
          r.is_fixed() ? r : IntegerRange::range(static_cast<std::uint8_t>(r.bits + 2), r.min, r.max * 4, r.flag));
    }
  }
  entry.target = shape.target();
  entry.name = shape.name();
  entry.member_count = shape.member_count();
  const bool typed = entry.kind == TypeKind::Choice || entry.kind == TypeKind::Struct;
  // An Enum of implicit indices may declare a million of them without a
  // byte of record each; it is answered from its range alone.
  entry.implicit_indices =
      shape.flag7() && entry.member_count > 0 &&
      (entry.kind == TypeKind::Choice || entry.kind == TypeKind::Enum || entry.kind == TypeKind::Struct);
  if (typed || (entry.kind == TypeKind::Enum && !entry.implicit_indices)) {
    entry.members.reserve(entry.member_count);  // a count the metadata's own record bounds
    for (std::size_t i = 0; i < entry.member_count; ++i) {
      MemberEntry member;
      member.index = shape.declared_index(i);
      if (typed) member.type = shape.member_type(i);
      member.name = shape.member_name(i);
      // Equal neighbours also clear the flag: 0, 2, 2 is not strictly rising.
      if (i > 0 && member.index <= entry.members.back().index) entry.indices_ascending = false;
      entry.members.push_back(member);
    }
  }
  if (!entry.implicit_indices && entry.members.size() > kLinearSearch) {
    entry.index_map_.reserve(entry.members.size());
    for (std::size_t i = 0; i < entry.members.size(); ++i) {
      entry.index_map_.emplace_back(entry.members[i].index, static_cast<std::uint32_t>(i));
    }
    // Stable, so that of equal indices the first declared comes first.
    std::stable_sort(entry.index_map_.begin(), entry.index_map_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  return entry;
}

namespace detail {

TypeTable::TypeTable(std::size_t count)
    : count_(count), slots_(new std::atomic<const Slot*>[count]), entries_(new std::atomic<const TypeEntry*>[count]) {
  // Relaxed stores are enough, as no other thread can see the table during construction.
  for (std::size_t i = 0; i < count; ++i) {
    slots_[i].store(nullptr, std::memory_order_relaxed);
    entries_[i].store(nullptr, std::memory_order_relaxed);
  }
}

TypeTable::~TypeTable() {
  // Deleting a slot also destroys the entry that entries_ points to, so only slots_ is freed.
  for (std::size_t i = 0; i < count_; ++i) delete slots_[i].load(std::memory_order_relaxed);
}

// Runs without a lock, so several threads may build the same id at once; the exchange below
// settles which slot is kept.
const TypeTable::Slot* TypeTable::build(const ProtocolMetadata& metadata, std::uint32_t type_id) const {
  auto made = std::make_unique<Slot>();
  ShapeView shape;
  if (auto read = metadata.read_shape(type_id, shape); read) {
    made->entry = TypeEntry::from_shape(shape);
  } else {
    // The failure is published like an entry, so later calls return it without reading the record
    // again.
    made->failure = std::move(read.error());
  }
  const Slot* expected = nullptr;
  const Slot* winner = made.get();
  // Release makes the finished slot visible to whoever loads it; acquire on failure lets this
  // thread read the winner's contents.
  if (slots_[type_id].compare_exchange_strong(expected, winner, std::memory_order_acq_rel, std::memory_order_acquire)) {
    // The table owns the slot from here on, so the unique_ptr must let go of it.
    made.release();
  } else {
    winner = expected;  // another thread published first; ours is dropped
  }
  // Whoever stores it stores the winner's entry, so a second store is the same.
  if (winner->entry) entries_[type_id].store(&*winner->entry, std::memory_order_release);
  return winner;
}

error::Result<const TypeEntry*> TypeTable::get(const ProtocolMetadata& metadata, std::uint32_t type_id) const {
  const Slot* slot = slots_[type_id].load(std::memory_order_acquire);
  if (slot == nullptr) slot = build(metadata, type_id);
  if (slot->failure) return error::fail(*slot->failure);
  return &*slot->entry;
}

}  // namespace detail

}  // namespace metadata
