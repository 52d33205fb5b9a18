#pragma once

// What one type of the protocol metadata looks like once read out of the
// blob: the raw view (TypeMetadata) and the decoded structure (TypeShape).
// Both are fresh values owned by the caller.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "error/int128.hpp"
#include "metadata/type_kind.hpp"

namespace metadata {

using error::Int128;

// The integer on which lengths, counts, indices and integer values rest.
// A fixed range stores nothing on the wire; it keeps min = max = its value.
struct IntegerRange {
  enum class Form : std::uint8_t { Fixed, Range };

  Form form = Form::Range;
  std::uint8_t bits = 0;  // Range only: 0..127 bits on the wire
  Int128 min = 0;
  Int128 max = 0;
  bool flag = false;  // Range only: top bit of the control byte, carried as is

  static IntegerRange fixed(Int128 value) { return {Form::Fixed, 0, value, value, false}; }
  static IntegerRange range(std::uint8_t bits, Int128 min, Int128 max, bool flag = false) {
    return {Form::Range, bits, min, max, flag};
  }
  bool is_fixed() const { return form == Form::Fixed; }
  friend bool operator==(const IntegerRange&, const IntegerRange&) = default;
};

// One type's raw view: record bytes, strings and the type byte split up.
struct TypeMetadata {
  std::vector<std::uint8_t> record;
  std::vector<std::optional<std::string>> strings;
  std::optional<std::string> name;
  std::uint32_t type_id = 0;
  std::uint8_t tag = 0;    // the type byte's low six bits
  std::uint8_t flags = 0;  // the type byte's top two bits, 0..3
  friend bool operator==(const TypeMetadata&, const TypeMetadata&) = default;
};

// One type's decoded structure, what the codec and the native protocol work from.
struct TypeShape {
  TypeKind kind = TypeKind::Void;
  std::uint32_t type_id = 0;
  std::optional<IntegerRange> range;
  std::uint8_t integer_encoding = 0;                     // the encoding byte of the range, when there is one
  std::vector<Int128> declared_indices;                  // Choice, Enum, Struct
  std::vector<std::uint32_t> member_type_ids;            // Choice, Struct: one per declared index
  std::vector<std::optional<std::string>> member_names;  // one per declared index
  std::optional<std::uint32_t> target;                   // Array element, Optional or Alias target
  bool flag7 = false;
  bool flag6 = false;
  friend bool operator==(const TypeShape&, const TypeShape&) = default;
};

}  // namespace metadata
