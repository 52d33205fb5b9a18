#pragma once

#include <cstdint>
#include <string_view>

#include "bgs/protocol/header.hpp"
#include "error/error.hpp"

namespace bgs::client {

// The name of a response status. Example: status_name(3) == "DENIED",
// status_name(4) == "UNKNOWN".
std::string_view status_name(std::uint32_t status);

// Succeeds when the header's status is absent or 0; otherwise
// `Error::ServerRejected` naming the label, the status and its nested errors.
// Example: label "ConnectionService.Connect", status 3 and one nested error
// {status 3, service_hash 0x65446991, method_id 1} give
// "ConnectionService.Connect failed: DENIED (3); nested errors: status=3
// service=0x65446991 method=1".
error::Result<void> ensure_status_ok(const protocol::Header& header, std::string_view label);

}  // namespace bgs::client
