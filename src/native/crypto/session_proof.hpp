#pragma once

#include <cstdint>
#include <span>

#include "error/error.hpp"
#include "native/crypto/secret_array.hpp"

namespace native::crypto {

// The secret outcome of one proof exchange. Never printed; every byte is
// zeroed when it is destroyed (and when moved from). Network thread only.
struct SessionProof {
  SecretArray<64> session_key;            // K
  SecretArray<32> expected_server_proof;  // HMAC(K, 01 ‖ server ‖ client challenge)
  SecretArray<16> client_challenge;
  SecretArray<16> server_challenge;
  SecretArray<49> proof_answer;  // 01 ‖ client challenge ‖ client proof
};

// K = HMAC(seed, 00 ‖ client ‖ server) ‖ HMAC(seed, 01 ‖ server ‖ client).
// Lengths are checked first, in the order seed (64), client challenge (16),
// server challenge (16): "{} is {} bytes; expected {}".
// Example: a 63-byte seed fails with "GameUtilities session seed is 63 bytes; expected 64".
error::Result<SecretArray<64>> derive_session_auth_key(std::span<const std::uint8_t> seed,
                                                       std::span<const std::uint8_t> client,
                                                       std::span<const std::uint8_t> server);

// Draws the client challenge from the system entropy source and builds the
// proof for the server challenge. Network thread only.
error::Result<SessionProof> build_session_proof(std::span<const std::uint8_t> seed,
                                                std::span<const std::uint8_t> server_challenge);

}  // namespace native::crypto
