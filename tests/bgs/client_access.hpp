#pragma once

#include <cstdint>

#include "bgs/client/bgs_client.hpp"

namespace bgs::client {
// Reaches the token counter, so the exhaustion rule can be tested without
// four billion requests.
struct BgsClientTestAccess {
  static void set_next_token(BgsClient& c, std::uint32_t t) { c.next_token_ = t; }
};
}  // namespace bgs::client
