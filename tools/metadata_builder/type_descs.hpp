#pragma once

// Short constructors of the common type descriptions, so a schema reads as a
// list of one-liners. Example: integer_type("Count", range(8, 0, 255)) is an
// 8-bit unsigned Integer named "Count".

#include <string>
#include <utility>
#include <vector>

#include "metadata_builder/metadata_builder.hpp"

namespace metadata_builder {

// A range stored in `bits` bits, its bounds as 8-byte integers (signed when
// min is negative).
inline RangeDesc range(std::uint8_t bits, Int128 min, Int128 max) {
  RangeDesc r;
  r.encoding = min < 0 ? 6 : 7;
  r.bits = bits;
  r.min = min;
  r.max = max;
  return r;
}

// A fixed length (Array, BitArray, Blob).
inline RangeDesc fixed_length(Int128 value) {
  RangeDesc r;
  r.fixed = true;
  r.fixed_value = value;
  return r;
}

inline TypeDesc simple_type(TypeKind kind, std::optional<std::string> name = std::nullopt) {
  TypeDesc t;
  t.kind = kind;
  t.name = std::move(name);
  return t;
}

// Integer, Enum's range, ByteString, BitArray, Blob, String.
inline TypeDesc ranged_type(TypeKind kind, std::optional<std::string> name, RangeDesc r) {
  TypeDesc t = simple_type(kind, std::move(name));
  t.range = r;
  return t;
}

inline TypeDesc integer_type(std::optional<std::string> name, RangeDesc r) {
  return ranged_type(TypeKind::Integer, std::move(name), r);
}

// Array, Optional, Alias.
inline TypeDesc wrapper_type(TypeKind kind, std::optional<std::string> name, std::uint32_t target, RangeDesc r = {}) {
  TypeDesc t = simple_type(kind, std::move(name));
  t.target = target;
  t.range = r;
  return t;
}

// A Struct whose members carry declared indices 0, 1, 2, ... in list order.
inline TypeDesc struct_type(std::optional<std::string> name,
                            std::vector<std::pair<std::optional<std::string>, std::uint32_t>> members) {
  TypeDesc t = simple_type(TypeKind::Struct, std::move(name));
  Int128 index = 0;
  for (auto& [member_name, type_id] : members) {
    t.members.push_back(MemberDesc{index++, std::move(member_name), type_id});
  }
  return t;
}

// A Choice or Enum over explicit declared indices; `r` is the index range.
inline TypeDesc indexed_type(TypeKind kind, std::optional<std::string> name, RangeDesc r,
                             std::vector<MemberDesc> members) {
  TypeDesc t = ranged_type(kind, std::move(name), r);
  t.members = std::move(members);
  return t;
}

}  // namespace metadata_builder
