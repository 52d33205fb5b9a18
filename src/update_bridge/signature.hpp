#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "update_bridge/update_error.hpp"

// Ed25519 checks of what the updater downloads: the feed and each archive
// carry a detached signature by the publisher's key, which is fixed when the
// program is built.
namespace update_bridge {

using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Sha256 = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, 64>;

// Standard base64 with padding; white space at either end is ignored, any
// other stray character fails. Example: "AAE=" → {0x00, 0x01}.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

// A key written as base64 of its 32 raw bytes.
UpdateResult<Ed25519PublicKey> parse_public_key(std::string_view base64);
// A signature written as base64 of its 64 raw bytes.
UpdateResult<Ed25519Signature> parse_signature(std::string_view base64);

// True when `signature` is the key's signature over exactly `message`.
// Any thread.
bool ed25519_verify(const Ed25519PublicKey& key, std::span<const std::uint8_t> message,
                    const Ed25519Signature& signature);

// SHA-256 of `bytes`. Any thread.
Sha256 sha256(std::span<const std::uint8_t> bytes);
// 64 hexadecimal digits, either case. Example: "00ff…" → {0x00, 0xff, …}.
std::optional<Sha256> parse_sha256_hex(std::string_view hex);

// The same over a whole file, which is mapped rather than read, so a large
// archive costs no copy. Any thread.
UpdateResult<void> ed25519_verify_file(const Ed25519PublicKey& key, const char* path,
                                       const Ed25519Signature& signature);

}  // namespace update_bridge
