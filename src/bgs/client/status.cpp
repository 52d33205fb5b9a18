/*
 * Turns a response header into success or one line of error text, with the numeric status beside
 * its name so that codes missing from the table stay identifiable.
 */
#include "bgs/client/status.hpp"

#include <fmt/format.h>

#include <string>

namespace bgs::client {

std::string_view status_name(std::uint32_t status) {
  switch (status) {
    case 1: return "INTERNAL";
    case 2: return "TIMED_OUT";
    case 3: return "DENIED";
    case 7: return "INVALID_ARGS";
    case 10: return "NO_AUTH";
    case 3010: return "RPC_INVALID_SERVICE";
    case 3011: return "RPC_INVALID_METHOD";
    case 3013: return "RPC_MALFORMED_REQUEST";
    case 3015: return "RPC_NOT_IMPLEMENTED";
    case 34200: return "GAME_UTILITY_SERVER_NO_SERVER";
    default: return "UNKNOWN";
  }
}

error::Result<void> ensure_status_ok(const protocol::Header& header, std::string_view label) {
  const std::uint32_t status = header.status.value_or(0);
  // Nested errors are ignored when the outer status is 0.
  if (status == 0) return {};
  std::string nested;
  for (const auto& e : header.error) {
    if (!nested.empty()) nested += ", ";
    nested += fmt::format("status={} service=0x{:08x} method={}", e.status, e.service_hash, e.method_id);
  }
  // Without nested errors the suffix is empty, so label "X" with status 4 gives "X failed: UNKNOWN
  // (4)".
  const std::string suffix = nested.empty() ? std::string() : "; nested errors: " + nested;
  return error::fail(
      error::Error::server_rejected(fmt::format("{} failed: {} ({}){}", label, status_name(status), status, suffix)));
}

}  // namespace bgs::client
