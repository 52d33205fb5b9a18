#pragma once

// The client's side of the proof exchange: answering the server's proof
// request (and checking its thumbprint signature), then checking the
// server's own proof in the resume response.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "bsn/value.hpp"
#include "error/error.hpp"
#include "native/crypto/session_proof.hpp"

namespace native::auth {

// "auth", four zero bytes, then 32 bytes.
using ModuleId = std::array<std::uint8_t, 40>;

struct ProofAnswer {
  std::vector<std::vector<std::uint8_t>> answers;  // one per answered module, in order
  crypto::SessionProof proof;
};

// Network thread only. `modulus` is the deployment's thumbprint modulus.
error::Result<ProofAnswer> answer_proof_request(const bsn::BsnStruct& proof_request, std::span<const std::uint8_t> seed,
                                                std::span<const std::uint8_t> context,
                                                std::span<const std::uint8_t> modulus);

// Succeeds when the resume response carries the expected server proof;
// a refusal with error and wait codes is Error::ResumeRejected.
error::Result<void> validate_resume_server_proof(const bsn::BsnStruct& resume_response,
                                                 const crypto::SessionProof& proof);

}  // namespace native::auth
