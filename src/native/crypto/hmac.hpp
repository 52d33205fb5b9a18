#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "native/crypto/secret_array.hpp"

namespace native::crypto {

using Bytes = std::span<const std::uint8_t>;

// HMAC-SHA256 (RFC 2104) of the concatenated parts under `key`; any thread.
// Cannot fail: a failure of the crypto library is a fatal programming error.
// Example: hmac_sha256(k, {a, b}) == hmac_sha256(k, {a ‖ b}).
SecretArray<32> hmac_sha256(Bytes key, std::initializer_list<Bytes> parts);

}  // namespace native::crypto
