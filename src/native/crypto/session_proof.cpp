/*
 * Derives a session key from a shared seed and the challenges of both sides, then uses it to build
 * the client's answer and the proof expected back from the server. build_session_proof draws the
 * client challenge, has derive_session_auth_key mix it with the server's, and runs two more HMACs
 * under the resulting key. All secrets live in SecretArray members, which wipe themselves on every
 * exit.
 */
#include "error/try.hpp"
#include "native/crypto/session_proof.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/random.h>
#include <unistd.h>

#include <fmt/format.h>

#include "native/crypto/hmac.hpp"

namespace native::crypto {

namespace {

// These lead bytes, together with the swapped order of the challenges, keep the two HMAC inputs of
// each pair distinct under the same key.
const std::uint8_t kZero[1] = {0x00};
const std::uint8_t kOne[1] = {0x01};

error::Result<void> check_length(std::string_view name, std::size_t actual, std::size_t expected) {
  if (actual == expected) return {};
  return error::fail(error::Error::native_protocol(fmt::format("{} is {} bytes; expected {}", name, actual, expected)));
}

}  // namespace

error::Result<SecretArray<64>> derive_session_auth_key(std::span<const std::uint8_t> seed,
                                                       std::span<const std::uint8_t> client,
                                                       std::span<const std::uint8_t> server) {
  TRY(check_length("GameUtilities session seed", seed.size(), 64));
  TRY(check_length("native client challenge", client.size(), 16));
  TRY(check_length("native server challenge", server.size(), 16));
  const SecretArray<32> first = hmac_sha256(seed, {kZero, client, server});
  const SecretArray<32> second = hmac_sha256(seed, {kOne, server, client});
  SecretArray<64> key;
  // Two 32-byte digests fill the 64-byte key: the first takes bytes 0 to 31, the second 32 to 63.
  std::copy(first.bytes().begin(), first.bytes().end(), key.bytes().begin());
  std::copy(second.bytes().begin(), second.bytes().end(), key.bytes().begin() + 32);
  return key;
}

error::Result<SessionProof> build_session_proof(std::span<const std::uint8_t> seed,
                                                std::span<const std::uint8_t> server_challenge) {
  SessionProof proof;
  if (getentropy(proof.client_challenge.bytes().data(), 16) != 0) {
    return error::fail(
        error::Error::native_protocol(fmt::format("secure nonce generation failed: {}", std::strerror(errno))));
  }
  TRY(check_length("GameUtilities session seed", seed.size(), 64));
  // Must come before the copy below, which writes as many bytes as the span holds into a 16-byte
  // array.
  TRY(check_length("native server challenge", server_challenge.size(), 16));
  std::copy(server_challenge.begin(), server_challenge.end(), proof.server_challenge.bytes().begin());
  auto key = TRY(derive_session_auth_key(seed, proof.client_challenge.bytes(), server_challenge));
  proof.session_key = std::move(key);

  const auto client = proof.client_challenge.bytes();
  const auto server = proof.server_challenge.bytes();
  const SecretArray<32> client_proof = hmac_sha256(proof.session_key.bytes(), {kZero, client, server});
  proof.expected_server_proof = hmac_sha256(proof.session_key.bytes(), {kOne, server, client});

  // The 49 bytes are the lead byte at 0, the 16-byte challenge at 1 to 16 and the 32-byte proof at
  // 17 to 48.
  auto answer = proof.proof_answer.bytes();
  answer[0] = 0x01;
  std::copy(client.begin(), client.end(), answer.begin() + 1);
  std::copy(client_proof.bytes().begin(), client_proof.bytes().end(), answer.begin() + 17);
  return proof;
}

}  // namespace native::crypto
