#pragma once

#include <cstdint>
#include <string_view>

namespace metadata {

// The sixteen schema kinds; the kind number is the record's type tag minus one.
enum class TypeKind : std::uint8_t {
  Array = 0,
  ByteString = 1,
  BitArray = 2,
  Blob = 3,
  Bool = 4,
  Choice = 5,
  Enum = 6,
  FourCc = 7,
  Integer = 8,
  Void = 9,
  Optional = 10,
  Float32 = 11,
  Float64 = 12,
  Struct = 13,
  String = 14,
  Alias = 15,
};

// The kind's display name, e.g. type_kind_name(TypeKind::FourCc) == "FourCc".
std::string_view type_kind_name(TypeKind kind);

}  // namespace metadata
