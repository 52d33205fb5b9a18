/*
 * Creates BSN values by walking the schema metadata recursively. zero picks a small value for a
 * type and calls itself for array elements, choice arms and alias targets, while zero_struct does
 * the same for each member unless the caller supplied that member. The supplied fields reach only
 * the outermost struct, so a nested struct with chosen members has to be built first and passed in
 * as a value. The first failure at any depth ends the whole build.
 */
#include "error/try.hpp"
#include "schema_values.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace peers {

namespace {

using bsn::BsnValue;
using metadata::TypeKind;

// Bounds the recursion for a type that contains itself through structs, choices, aliases or arrays
// with a minimum length. Optionals end it by themselves, as they yield none.
constexpr int kMaxDepth = 64;

error::Result<BsnValue> zero(const native::protocol::Zo2NativeProtocol& protocol, std::uint32_t type_id, int depth);

// Owns its copy of the given fields and removes each one it uses, so that whatever is left at the
// end matched no member.
error::Result<BsnValue> zero_struct(const native::protocol::Zo2NativeProtocol& protocol,
                                    const metadata::TypeShape& shape, native::protocol::FieldList given, int depth) {
  bsn::BsnStruct out;
  out.type_id = shape.type_id;
  // The names the fields keep are the metadata's own, which outlive the value.
  const metadata::TypeEntry* entry = TRY(protocol.metadata().type_entry(shape.type_id));
  // The member types, declared indices and metadata members are read with the same i, so all three
  // must be in the same order.
  for (std::size_t i = 0; i < shape.member_type_ids.size(); ++i) {
    const auto& name = entry->members[i].name;
    auto it = std::find_if(given.begin(), given.end(), [&](const auto& pair) { return name && pair.first == *name; });
    if (it != given.end()) {
      // Wrapping the one field in a struct lets the protocol produce the finished field for that
      // name, which is then moved out of the wrapper.
      auto wrapped = TRY(protocol.struct_value(shape.type_id, {{it->first, std::move(it->second)}}));
      out.fields.push_back(std::move(wrapped.as_struct()->fields.front()));
      given.erase(it);
      continue;
    }
    auto value = TRY(zero(protocol, shape.member_type_ids[i], depth + 1));
    out.fields.push_back(bsn::BsnField{shape.declared_indices[i], name, std::move(value)});
  }
  // Catches misspelled names, and also a name given twice when only one member bears it: the first
  // is used and the second remains.
  if (!given.empty()) {
    return error::fail(error::Error::native_protocol(
        fmt::format("BSN struct {} has no field named {}", shape.type_id, given.front().first)));
  }
  return BsnValue::structure(std::move(out));
}

// A range of 3 to 10 gives 3; no range, or a minimum of zero or below, gives 0, which keeps a
// negative bound from turning into a huge unsigned length.
std::uint64_t minimum_length(const metadata::TypeShape& shape) {
  if (!shape.range || shape.range->min <= 0) return 0;
  return static_cast<std::uint64_t>(shape.range->min);
}

error::Result<BsnValue> zero(const native::protocol::Zo2NativeProtocol& protocol, std::uint32_t type_id, int depth) {
  if (depth > kMaxDepth) return error::fail(error::Error::native_protocol("schema nests too deeply"));
  auto shape = TRY(protocol.metadata().shape(type_id));
  switch (shape.kind) {
    case TypeKind::Bool: return BsnValue::boolean(false);
    case TypeKind::FourCc: return BsnValue::four_cc(0);
    case TypeKind::Void: return BsnValue();
    case TypeKind::Float32: return BsnValue::float32(0);
    case TypeKind::Float64: return BsnValue::float64(0);
    case TypeKind::Optional: return BsnValue::none();
    case TypeKind::Integer:
    case TypeKind::Enum:
      // An enum takes its first declared index rather than its range minimum. An integer with
      // range 5 to 9 gives 5, and one without a range gives 0.
      return BsnValue::integer(shape.kind == TypeKind::Enum && !shape.declared_indices.empty()
                                   ? shape.declared_indices.front()
                                   : (shape.range ? shape.range->min : 0));
    case TypeKind::String: {
      const std::uint64_t n = minimum_length(shape);
      return BsnValue::string(std::string(n, 'a'));
    }
    case TypeKind::ByteString:
    case TypeKind::Blob: return BsnValue::bytes(std::vector<std::uint8_t>(minimum_length(shape), 0));
    case TypeKind::BitArray: {
      const std::uint64_t n = minimum_length(shape);
      // Rounds up to whole bytes but keeps the exact bit count: 10 bits take (10 + 7) / 8 = 2
      // bytes.
      return BsnValue::bit_array(bsn::BsnBitArray{std::vector<std::uint8_t>((n + 7) / 8, 0), n});
    }
    case TypeKind::Array: {
      std::vector<BsnValue> elements;
      for (std::uint64_t i = 0; i < minimum_length(shape); ++i) {
        auto element = TRY(zero(protocol, *shape.target, depth + 1));
        elements.push_back(std::move(element));
      }
      return BsnValue::array(std::move(elements));
    }
    case TypeKind::Choice: {
      // Checked before the front() calls below, which are undefined on an empty list.
      if (shape.declared_indices.empty()) {
        return error::fail(error::Error::native_protocol("choice declares no index"));
      }
      auto inner = TRY(zero(protocol, shape.member_type_ids.front(), depth + 1));
      return BsnValue::choice(shape.declared_indices.front(), std::move(inner));
    }
    case TypeKind::Struct: return zero_struct(protocol, shape, {}, depth);
    // An alias counts as a level too, so a ring of aliases also stops at the depth limit.
    case TypeKind::Alias: return zero(protocol, *shape.target, depth + 1);
  }
  return BsnValue();
}

}  // namespace

error::Result<BsnValue> zero_value(const native::protocol::Zo2NativeProtocol& protocol, std::uint32_t type_id) {
  return zero(protocol, type_id, 0);
}

error::Result<BsnValue> struct_with(const native::protocol::Zo2NativeProtocol& protocol, std::uint32_t type_id,
                                    native::protocol::FieldList given) {
  // The alias must be resolved first, since the shape of an alias has kind Alias and would fail
  // the struct check below.
  auto resolved = TRY(protocol.resolve_alias(type_id));
  auto shape = TRY(protocol.metadata().shape(resolved));
  if (shape.kind != TypeKind::Struct) {
    return error::fail(error::Error::native_protocol(fmt::format("BSN type {} is not a struct", resolved)));
  }
  return zero_struct(protocol, shape, std::move(given), 0);
}

error::Result<BsnValue> struct_with(const native::protocol::Zo2NativeProtocol& protocol, std::string_view type_name,
                                    native::protocol::FieldList given) {
  auto id = TRY(protocol.metadata().unique_type_id(type_name));
  return struct_with(protocol, id, std::move(given));
}

}  // namespace peers
