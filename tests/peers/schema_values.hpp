#pragma once

// Building record values for a peer: the members a test names, and zero-like
// values for every other member, so a mirrored record is stated by the
// fields that matter.

#include <cstdint>
#include <string_view>

#include "bsn/value.hpp"
#include "error/error.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace peers {

// A value of the type with nothing given: integers at their minimum, false,
// code 0, absent optionals, empty (or minimum-length zero) strings, bytes and
// arrays, the first declared choice index, structs member by member.
// Example: for struct { m_a: u8, m_b: optional u8 } it gives {m_a: 0, m_b: None}.
error::Result<bsn::BsnValue> zero_value(const native::protocol::Zo2NativeProtocol& protocol, std::uint32_t type_id);

// A struct of the type with the given members (by name, in any order) and
// zero values for the rest, in declared order.
error::Result<bsn::BsnValue> struct_with(const native::protocol::Zo2NativeProtocol& protocol, std::uint32_t type_id,
                                         native::protocol::FieldList given);
error::Result<bsn::BsnValue> struct_with(const native::protocol::Zo2NativeProtocol& protocol,
                                         std::string_view type_name, native::protocol::FieldList given);

}  // namespace peers
