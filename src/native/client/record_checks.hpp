#pragma once

// The checks the handshake applies to every record it receives.

#include <cstdint>
#include <string_view>

#include "bsn/value.hpp"
#include "error/error.hpp"
#include "native/client/native_connection.hpp"

namespace native::client {

// A record of route (1, 1) is the server's rejection: Error::NativeRejected
// with its m_error. Records of any other route pass.
error::Result<void> raise_if_boom(const ReceivedRecord& record);

// "unexpected native record route slot={} command={}" unless the record
// has a slot and both match.
error::Result<void> expect_route(const ReceivedRecord& record, std::uint8_t slot, std::uint8_t command);

// The record's struct value: "{name} is not a struct" otherwise.
error::Result<const bsn::BsnStruct*> record_struct(const ReceivedRecord& record, std::string_view name);

// The first member of that name holding a bool directly (no optional is
// unwrapped): "native struct field {member} is not a bool" otherwise.
error::Result<bool> required_bool(const bsn::BsnStruct& value, std::string_view member);

}  // namespace native::client
