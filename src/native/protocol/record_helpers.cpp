// Schema look-ups by member name and the struct value builder that every
// request builder and several decoders use.

#include <fmt/format.h>

#include "error/try.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace native::protocol {

namespace {

error::Error protocol_error(std::string text) { return error::Error::native_protocol(std::move(text)); }

// The first member whose name is present and equal (exact bytes).
std::optional<std::size_t> find_member(const metadata::TypeShape& shape, std::string_view name) {
  for (std::size_t i = 0; i < shape.member_names.size(); ++i) {
    if (shape.member_names[i] && *shape.member_names[i] == name) return i;
  }
  return std::nullopt;
}

}  // namespace

error::Result<std::uint32_t> Zo2NativeProtocol::resolve_alias(std::uint32_t type_id) const {
  std::uint64_t steps = 0;
  std::uint32_t t = type_id;
  while (true) {
    auto shape = TRY(metadata_.shape(t));
    if (shape.kind != metadata::TypeKind::Alias) return t;
    if (!shape.target) return error::fail(protocol_error("native alias has no element type"));
    if (++steps > metadata_.type_count()) {
      return error::fail(protocol_error("native metadata contains an alias cycle"));
    }
    t = *shape.target;
  }
}

error::Result<std::uint32_t> Zo2NativeProtocol::member_type(std::uint32_t type_id,
                                                            std::string_view member) const {
  auto resolved = TRY(resolve_alias(type_id));
  auto shape = TRY(metadata_.shape(resolved));
  const auto position = find_member(shape, member);
  // An Enum has member names but no member types: its names never match here.
  if (!position || *position >= shape.member_type_ids.size()) {
    return error::fail(
        protocol_error(fmt::format("BSN struct {} has no field named {}", resolved, member)));
  }
  return shape.member_type_ids[*position];
}

error::Result<std::uint32_t> Zo2NativeProtocol::array_element(std::uint32_t type_id) const {
  auto resolved = TRY(resolve_alias(type_id));
  auto shape = TRY(metadata_.shape(resolved));
  if (shape.kind != metadata::TypeKind::Array) {
    return error::fail(protocol_error(fmt::format("BSN type {} is not an array", resolved)));
  }
  if (!shape.target) {
    return error::fail(protocol_error(fmt::format("BSN array {} has no element type", resolved)));
  }
  return *shape.target;
}

error::Result<std::pair<Int128, std::uint32_t>> Zo2NativeProtocol::choice_variant(
    std::uint32_t type_id, std::string_view variant) const {
  auto resolved = TRY(resolve_alias(type_id));
  auto shape = TRY(metadata_.shape(resolved));
  if (shape.kind != metadata::TypeKind::Choice) {
    return error::fail(protocol_error(fmt::format("BSN type {} is not a choice", resolved)));
  }
  const auto position = find_member(shape, variant);
  if (!position || *position >= shape.member_type_ids.size()) {
    return error::fail(protocol_error(
        fmt::format("BSN choice {} has no variant named {}", resolved, variant)));
  }
  return std::pair{shape.declared_indices[*position], shape.member_type_ids[*position]};
}

error::Result<bsn::BsnValue> Zo2NativeProtocol::struct_value(std::uint32_t type_id,
                                                            FieldList fields) const {
  auto resolved = TRY(resolve_alias(type_id));
  auto shape = TRY(metadata_.shape(resolved));
  if (shape.kind != metadata::TypeKind::Struct) {
    return error::fail(protocol_error(fmt::format("BSN type {} is not a struct", resolved)));
  }
  bsn::BsnStruct out;
  out.type_id = resolved;
  out.fields.reserve(fields.size());
  for (auto& [name, value] : fields) {
    const auto position = find_member(shape, name);
    if (!position || *position >= shape.member_type_ids.size()) {
      return error::fail(
          protocol_error(fmt::format("BSN struct {} has no field named {}", resolved, name)));
    }
    auto member = TRY(resolve_alias(shape.member_type_ids[*position]));
    auto member_shape = TRY(metadata_.shape(member));
    if (member_shape.kind == metadata::TypeKind::Optional &&
        value.kind() != bsn::BsnValue::Kind::Optional) {
      value = bsn::BsnValue::some(std::move(value));
    }
    out.fields.push_back(bsn::BsnField{shape.declared_indices[*position], name, std::move(value)});
  }
  return bsn::BsnValue::structure(std::move(out));
}

}  // namespace native::protocol
