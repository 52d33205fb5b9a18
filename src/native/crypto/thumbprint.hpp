#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "error/error.hpp"

namespace native::crypto {

// The server's address in IPv6 form (IPv4 mapped) as the thumbprint signs it.
// A zone ("%en0") is cut off first. Example: "10.1.2.3" gives
// 00 00 00 00 00 00 00 00 00 00 FF FF 0A 01 02 03; a host name fails with
// "native peer address is not an IPv4 or IPv6 literal".
error::Result<std::array<std::uint8_t, 16>> thumbprint_context_for_peer(std::string_view address);

// Whether `signature` (512 bytes, least significant byte first) is an RSA
// PKCS#1 v1.5 SHA-512 signature of context ‖ "Thumbprint.IPv6" under the
// 4096-bit modulus (512 bytes, least significant first) and exponent 65537.
// Never fails: a wrong length or an unusable key is simply false.
bool verify_thumbprint_proof(std::span<const std::uint8_t> context, std::span<const std::uint8_t> signature,
                             std::span<const std::uint8_t> modulus);

}  // namespace native::crypto
