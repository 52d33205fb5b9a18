// Schema look-ups by member name and the struct value builder that every
// request builder and several decoders use.

#include <fmt/format.h>

#include "error/try.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace native::protocol {

namespace {

using metadata::TypeEntry;
using metadata::TypeKind;

error::Error protocol_error(std::string text) { return error::Error::native_protocol(std::move(text)); }

// The first member whose name is present and equal (exact bytes) among the
// members that have a type: an Enum has names but no member types, so its
// names never match here.
std::optional<std::size_t> find_member(const TypeEntry& type, std::string_view name) {
  if (type.kind != TypeKind::Choice && type.kind != TypeKind::Struct) return std::nullopt;
  for (std::size_t i = 0; i < type.members.size(); ++i) {
    if (type.members[i].name == name) return i;
  }
  return std::nullopt;
}

}  // namespace

// Follows alias targets until it reaches a type of another kind and returns that type's id; an id
// that is no alias comes back unchanged. The look-ups below call it first because an alias entry
// has neither the members nor the kind they test for.
error::Result<std::uint32_t> Zo2NativeProtocol::resolve_alias(std::uint32_t type_id) const {
  std::uint64_t steps = 0;
  std::uint32_t t = type_id;
  while (true) {
    const TypeEntry* type = TRY(metadata_.type_entry(t));
    if (type->kind != TypeKind::Alias) return t;
    if (!type->target) return error::fail(protocol_error("native alias has no element type"));
    // A chain without repeats cannot take more steps than there are types, so one step beyond that
    // count proves a cycle. With 3 types the fourth step fails instead of looping forever.
    if (++steps > metadata_.type_count()) {
      return error::fail(protocol_error("native metadata contains an alias cycle"));
    }
    t = *type->target;
  }
}

// Works for structs and choices alike, as find_member() accepts both. The id returned is the
// member's declared type and may itself be an alias; the other look-ups resolve it again when it
// is passed on.
error::Result<std::uint32_t> Zo2NativeProtocol::member_type(std::uint32_t type_id, std::string_view member) const {
  const std::uint32_t resolved = TRY(resolve_alias(type_id));
  const TypeEntry* type = TRY(metadata_.type_entry(resolved));
  const auto position = find_member(*type, member);
  if (!position) {
    return error::fail(protocol_error(fmt::format("BSN struct {} has no field named {}", resolved, member)));
  }
  return type->members[*position].type;
}

// Sees through aliases to the array, but returns the element type as declared, so that one may
// still be an alias.
error::Result<std::uint32_t> Zo2NativeProtocol::array_element(std::uint32_t type_id) const {
  const std::uint32_t resolved = TRY(resolve_alias(type_id));
  const TypeEntry* type = TRY(metadata_.type_entry(resolved));
  if (type->kind != TypeKind::Array) {
    return error::fail(protocol_error(fmt::format("BSN type {} is not an array", resolved)));
  }
  if (!type->target) {
    return error::fail(protocol_error(fmt::format("BSN array {} has no element type", resolved)));
  }
  return *type->target;
}

// Returns the variant's schema index together with its type: the type is needed to build the
// variant's value, the index to wrap that value in a choice, as message_frame() does.
error::Result<std::pair<Int128, std::uint32_t>> Zo2NativeProtocol::choice_variant(std::uint32_t type_id,
                                                                                  std::string_view variant) const {
  const std::uint32_t resolved = TRY(resolve_alias(type_id));
  const TypeEntry* type = TRY(metadata_.type_entry(resolved));
  if (type->kind != TypeKind::Choice) {
    return error::fail(protocol_error(fmt::format("BSN type {} is not a choice", resolved)));
  }
  const auto position = find_member(*type, variant);
  if (!position) {
    return error::fail(protocol_error(fmt::format("BSN choice {} has no variant named {}", resolved, variant)));
  }
  return std::pair{type->members[*position].index, type->members[*position].type};
}

// Checks each given name against the schema but not the reverse: a schema member missing from the
// list is not reported here. Fields stay in the order given, and a name given twice is stored
// twice. The list is taken by value because its values are moved into the result.
error::Result<bsn::BsnValue> Zo2NativeProtocol::struct_value(std::uint32_t type_id, FieldList fields) const {
  const std::uint32_t resolved = TRY(resolve_alias(type_id));
  const TypeEntry* type = TRY(metadata_.type_entry(resolved));
  if (type->kind != TypeKind::Struct) {
    return error::fail(protocol_error(fmt::format("BSN type {} is not a struct", resolved)));
  }
  bsn::BsnStruct out;
  // The resolved id is stored, so a struct built through an alias carries the id of the struct
  // itself.
  out.type_id = resolved;
  out.fields.reserve(fields.size());
  for (auto& [name, value] : fields) {
    const auto position = find_member(*type, name);
    if (!position) {
      return error::fail(protocol_error(fmt::format("BSN struct {} has no field named {}", resolved, name)));
    }
    const metadata::MemberEntry& member = type->members[*position];
    // The member's type is resolved before the test below, so an alias that leads to an optional
    // also counts as optional.
    const std::uint32_t member_type = TRY(resolve_alias(member.type));
    const TypeEntry* final_type = TRY(metadata_.type_entry(member_type));
    // Lets callers pass plain values for optional members: an integer 2 becomes a present optional
    // holding 2. A value that is already an optional, such as none(), is left alone, since
    // wrapping it would turn absent into present.
    if (final_type->kind == TypeKind::Optional && value.kind() != bsn::BsnValue::Kind::Optional) {
      value = bsn::BsnValue::some(std::move(value));
    }
    // The name kept is the schema's own (the same bytes), which lives as
    // long as the metadata; the given one goes with the list.
    out.fields.push_back(bsn::BsnField{member.index, member.name, std::move(value)});
  }
  return bsn::BsnValue::structure(std::move(out));
}

}  // namespace native::protocol
