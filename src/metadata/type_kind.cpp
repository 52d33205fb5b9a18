/*
 * Maps each kind to its fixed display name, returned as a view of a string literal, so callers may
 * keep it indefinitely.
 */
#include "metadata/type_kind.hpp"

namespace metadata {

std::string_view type_kind_name(TypeKind kind) {
  switch (kind) {
    case TypeKind::Array: return "Array";
    case TypeKind::ByteString: return "ByteString";
    case TypeKind::BitArray: return "BitArray";
    case TypeKind::Blob: return "Blob";
    case TypeKind::Bool: return "Bool";
    case TypeKind::Choice: return "Choice";
    case TypeKind::Enum: return "Enum";
    case TypeKind::FourCc: return "FourCc";
    case TypeKind::Integer: return "Integer";
    case TypeKind::Void: return "Void";
    case TypeKind::Optional: return "Optional";
    case TypeKind::Float32: return "Float32";
    case TypeKind::Float64: return "Float64";
    case TypeKind::Struct: return "Struct";
    case TypeKind::String: return "String";
    case TypeKind::Alias: return "Alias";
  }
  // Reached only for a value outside 0..15, which a cast to the enum can produce; the switch has
  // no default.
  return "Unknown";
}

}  // namespace metadata
