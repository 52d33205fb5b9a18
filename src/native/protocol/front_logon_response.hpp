#pragma once

#include <cstdint>

#include "error/int128.hpp"

namespace native::protocol {

// What the client keeps of the chat server's logon response carried in the
// Game Service bootstrap. Only the game-account region is used further (it
// goes into the resume request); the rest is informational.
struct FrontLogonResponse {
  error::Int128 ping_timeout = 0;
  error::Int128 logon_failures = 0;
  std::uint64_t decoded_bits = 0;
  std::uint8_t game_account_region = 0;
  bool raf = false;
  friend bool operator==(const FrontLogonResponse&, const FrontLogonResponse&) = default;
};

}  // namespace native::protocol
