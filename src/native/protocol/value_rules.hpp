#pragma once

// Reading fields of decoded handshake records. Each rule takes a descriptive
// name that becomes part of its message, and unwraps present optionals
// first (an absent optional fails like a value of the wrong kind).
// Example: as_struct(Optional(Some(Struct(...))), "x") gives the struct;
// as_struct(Optional(None), "x") fails with "x is not a struct".

#include <cstdint>
#include <string_view>
#include <vector>

#include "bsn/value.hpp"
#include "error/error.hpp"

namespace native::protocol {

// The value with every present optional around it removed.
const bsn::BsnValue& unwrap_present(const bsn::BsnValue& value);

// The first field of that name: "native struct is missing {}".
error::Result<const bsn::BsnValue*> member_by_name(const bsn::BsnStruct& value, std::string_view member);

error::Result<const bsn::BsnStruct*> as_struct(const bsn::BsnValue& value, std::string_view name);
error::Result<const std::vector<bsn::BsnValue>*> as_array(const bsn::BsnValue& value, std::string_view name);
error::Result<const std::vector<std::uint8_t>*> as_bytes(const bsn::BsnValue& value, std::string_view name);
error::Result<const bsn::BsnChoice*> as_choice(const bsn::BsnValue& value, std::string_view name);
error::Result<error::Int128> as_integer(const bsn::BsnValue& value, std::string_view name);

}  // namespace native::protocol
