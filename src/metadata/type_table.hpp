#pragma once

// The codec's view of one type, read out of the blob once and kept for the
// metadata's lifetime: kind, ranges with a 64-bit fast path, element or
// target type, members (declared index, type id, name) and, for indexed
// kinds, a map from declared index to position. Names are views into the
// blob. Reading a type used to mean re-validating its record and every one
// of its strings at each value decoded; now it is one table look-up.
//
// A type whose record fails the checks of ProtocolMetadata::shape keeps that
// failure, so a decode or encode that reaches it fails the same way, at the
// same point, as before.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "metadata/type_metadata.hpp"

namespace metadata {

class ProtocolMetadata;
class ShapeView;

// A ranged integer as the codec reads and writes it. The fast form covers
// ranges of 1 to 64 stored bits whose span (max - min) fits 64 bits: the
// value is min + raw, and only a raw above `max_raw` exceeds the maximum.
// Example: bits 3, min -2, max 4 is fast with max_raw 6.
struct RangeEntry {
  IntegerRange range;
  bool fast = false;
  std::uint8_t bits = 0;
  std::uint64_t max_raw = 0;

  static RangeEntry of(const IntegerRange& range);
};

// One member of a Choice, Enum or Struct type in declared order.
struct MemberEntry {
  Int128 index = 0;
  std::uint32_t type = 0;                // Choice and Struct only
  std::optional<std::string_view> name;  // absent for an unnamed member
};

struct TypeEntry {
  TypeKind kind = TypeKind::Void;
  std::uint32_t type_id = 0;
  std::optional<RangeEntry> range;
  // A String's byte count is stored under its range with two more bits and
  // four times the maximum.
  std::optional<RangeEntry> string_range;
  std::optional<std::uint32_t> target;  // Array element, Optional or Alias target
  std::optional<std::string_view> name;

  // Declared positions: member_count of them. For an Enum whose indices are
  // implicit (min..max) `members` stays empty, since nothing but the range
  // says what is declared.
  std::size_t member_count = 0;
  bool implicit_indices = false;
  std::vector<MemberEntry> members;
  // Struct members whose declared indices rise strictly in declared order,
  // which lets the encoder match fields by a merge instead of a search.
  bool indices_ascending = true;

  // The first declared position whose index equals `index`.
  // Example: for a Choice declaring 0 and 2, position_of(2) is 1 and
  // position_of(1) is none.
  std::optional<std::size_t> position_of(Int128 index) const;

  // Built from a validated shape.
  static TypeEntry from_shape(const ShapeView& shape);

 private:
  // Explicit indices sorted, each with the first position that declares it;
  // only kept when a linear search would be long.
  std::vector<std::pair<Int128, std::uint32_t>> index_map_;
};

// The entries built so far, as the codec reads them at every value: one
// load from the id to its entry, null when the entry is not built yet, its
// record failed or the id is out of range (ProtocolMetadata::type_entry then
// builds it or says why). Valid while the metadata is.
class BuiltEntries {
 public:
  BuiltEntries(const std::atomic<const TypeEntry*>* entries, std::uint32_t count) : entries_(entries), count_(count) {}
  const TypeEntry* get(std::uint32_t type_id) const {
    return type_id < count_ ? entries_[type_id].load(std::memory_order_acquire) : nullptr;
  }

 private:
  const std::atomic<const TypeEntry*>* entries_;
  std::uint32_t count_;
};

namespace detail {

// Entries made on first use and published with one atomic exchange, so
// several threads may read through one metadata at once; a thread that
// loses a race drops its own copy and takes the winner's.
class TypeTable {
 public:
  explicit TypeTable(std::size_t count);
  ~TypeTable();
  TypeTable(const TypeTable&) = delete;
  TypeTable& operator=(const TypeTable&) = delete;

  // The entry of an id below `count`, or the failure its record gives.
  error::Result<const TypeEntry*> get(const ProtocolMetadata& metadata, std::uint32_t type_id) const;
  // The entry of an id below `count` when it is built and valid, else null
  // (then get() says which).
  const TypeEntry* built(std::uint32_t type_id) const { return entries_[type_id].load(std::memory_order_acquire); }
  BuiltEntries built_entries() const { return BuiltEntries(entries_.get(), static_cast<std::uint32_t>(count_)); }

 private:
  struct Slot {
    std::optional<TypeEntry> entry;
    std::optional<error::Error> failure;
  };
  const Slot* build(const ProtocolMetadata& metadata, std::uint32_t type_id) const;

  std::size_t count_;
  std::unique_ptr<std::atomic<const Slot*>[]> slots_;
  // The valid entries of `slots_` again, each pointing straight at its
  // entry: the per-value look-up touches neither the slot nor the far end
  // of the entry where its optional's flag lies.
  std::unique_ptr<std::atomic<const TypeEntry*>[]> entries_;
};

}  // namespace detail

}  // namespace metadata
