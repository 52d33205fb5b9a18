/*
 * Works through the two module lists of the login exchange, recognising each entry by its 40-byte
 * id. The first function checks the signed thumbprint, derives the session proof from the seed and
 * the server's data, and returns the answer bytes together with that proof. The caller keeps the
 * proof and hands it to the second function, which compares the server's final module with the
 * value expected there. Both read entries through the same helper, and a failed lookup, conversion
 * or check ends the call with an error.
 */
#include "error/try.hpp"
#include "native/auth/proof_exchange.hpp"

#include <algorithm>

#include <openssl/crypto.h>

#include <fmt/format.h>

#include "native/crypto/thumbprint.hpp"
#include "native/protocol/value_rules.hpp"

namespace native::auth {

namespace {

using protocol::as_array;
using protocol::as_bytes;
using protocol::as_choice;
using protocol::as_integer;
using protocol::as_struct;
using protocol::member_by_name;

// Tail bytes start after the eight-byte prefix: tail[0] lands in id[8] and tail[31] in id[39].
constexpr ModuleId make_id(std::array<std::uint8_t, 32> tail) {
  ModuleId id{'a', 'u', 't', 'h', 0, 0, 0, 0};
  for (std::size_t i = 0; i < 32; ++i) id[8 + i] = tail[i];
  return id;
}

// An entry with this id carries a proof to verify and adds nothing to the answers.
constexpr ModuleId kThumbprint =
    make_id({0xd7, 0xe6, 0x62, 0x40, 0x80, 0xc1, 0xab, 0xa6, 0x6d, 0xee, 0x63, 0xa6, 0xf3, 0x92, 0x8d, 0x8a,
             0x54, 0x69, 0x25, 0x7f, 0x58, 0x20, 0xb5, 0x72, 0x1f, 0xb8, 0xc3, 0x2b, 0x6b, 0x5b, 0xef, 0x5d});
// Used in both directions: with phase byte 0x00 in the proof request and 0x02 in the resume
// response.
constexpr ModuleId kSession =
    make_id({0x89, 0x50, 0x05, 0x34, 0x0a, 0x63, 0x0a, 0x64, 0x65, 0xa6, 0x5f, 0xec, 0x96, 0x32, 0x3c, 0x31,
             0x0b, 0xca, 0x8a, 0x9f, 0x66, 0xec, 0xee, 0xb1, 0x88, 0x7a, 0x9d, 0x6c, 0x0e, 0x67, 0x61, 0x2e});

error::Error protocol_error(std::string text) { return error::Error::native_protocol(std::move(text)); }

// The size is compared first, so std::equal never reads past the end of the id; a shorter or
// longer value simply does not match.
bool is(const std::vector<std::uint8_t>& bytes, const ModuleId& id) {
  return bytes.size() == id.size() && std::equal(bytes.begin(), bytes.end(), id.begin());
}

// The struct and the two byte strings of one module entry.
struct ModuleEntry {
  // Both pointers borrow from the decoded value, so an entry must not outlive the struct it was
  // read from.
  const std::vector<std::uint8_t>* id;
  const std::vector<std::uint8_t>* data;
};

// Members are found by name, so their order in the struct does not matter.
error::Result<ModuleEntry> module_entry(const bsn::BsnValue& value, std::string_view struct_name,
                                        std::string_view id_name, std::string_view data_name) {
  auto entry = TRY(as_struct(value, struct_name));
  auto id_value = TRY(member_by_name(*entry, "m_id"));
  auto id = TRY(as_bytes(*id_value, id_name));
  auto data_value = TRY(member_by_name(*entry, "m_data"));
  auto data = TRY(as_bytes(*data_value, data_name));
  return ModuleEntry{id, data};
}

}  // namespace

error::Result<ProofAnswer> answer_proof_request(const bsn::BsnStruct& proof_request, std::span<const std::uint8_t> seed,
                                                std::span<const std::uint8_t> context,
                                                std::span<const std::uint8_t> modulus) {
  auto list_value = TRY(member_by_name(proof_request, "m_request"));
  auto modules = TRY(as_array(*list_value, "proof request modules"));

  // These two track which modules have been seen: they may come in either order, but each must
  // appear exactly once.
  bool thumbprint_seen = false;
  std::optional<crypto::SessionProof> proof;
  std::vector<std::vector<std::uint8_t>> answers;
  for (const bsn::BsnValue& module : *modules) {
    auto entry = TRY(module_entry(module, "proof module", "proof module id", "proof module data"));
    if (is(*entry.id, kThumbprint)) {
      if (thumbprint_seen) return error::fail(protocol_error("proof request repeats the thumbprint module"));
      thumbprint_seen = true;
      // The signature is checked against the caller's context and modulus; a failure ends the
      // exchange before any answer is returned.
      if (!crypto::verify_thumbprint_proof(context, *entry.data, modulus)) {
        return error::fail(protocol_error("native server thumbprint proof failed"));
      }
    } else if (is(*entry.id, kSession)) {
      // A second session module would replace the proof and append another answer, leaving the two
      // out of step.
      if (proof) return error::fail(protocol_error("proof request repeats the session module"));
      const auto& data = *entry.data;
      // 17 bytes are the phase byte and 16 bytes of server data. The size test runs first, so
      // data[0] is not read from an empty vector.
      if (data.size() != 17 || data[0] != 0x00) {
        return error::fail(protocol_error("unsupported native session-proof phase"));
      }
      auto built = TRY(crypto::build_session_proof(seed, std::span(data).subspan(1)));
      proof = std::move(built);
      const auto answer = proof->proof_answer.bytes();
      // Copied rather than moved, because the proof is returned whole for the later check of the
      // server.
      answers.emplace_back(answer.begin(), answer.end());
    } else {
      return error::fail(protocol_error("server requested an unknown auth module"));
    }
  }
  // An empty or partial list passes the loop without error, so completeness is tested here.
  if (!thumbprint_seen || !proof) {
    for (auto& answer : answers) OPENSSL_cleanse(answer.data(), answer.size());
    return error::fail(protocol_error("proof request is missing a required auth module"));
  }
  return ProofAnswer{std::move(answers), std::move(*proof)};
}

error::Result<void> validate_resume_server_proof(const bsn::BsnStruct& resume_response,
                                                 const crypto::SessionProof& proof) {
  auto result_value = TRY(member_by_name(resume_response, "m_result"));
  auto result = TRY(as_choice(*result_value, "resume result"));
  // Choice 0 is success; every other index ends in an error, whatever the value holds.
  const error::Int128 index = (result)->index();

  if (index == 0) {
    auto success = TRY(as_struct((result)->value(), "resume success"));
    auto common_value = TRY(member_by_name(*success, "ResponseSuccessCommon"));
    auto common = TRY(as_struct(*common_value, "resume success common state"));
    auto final_value = TRY(member_by_name(*common, "m_finalRequest"));
    auto finals = TRY(as_array(*final_value, "resume final auth modules"));
    // With exactly one element required, front() below is valid.
    if ((finals)->size() != 1) {
      return error::fail(protocol_error("resume response has an unexpected final auth-module set"));
    }
    auto entry =
        TRY(module_entry((finals)->front(), "resume final auth module", "resume module id", "resume module data"));
    if (!is(*entry.id, kSession)) {
      return error::fail(protocol_error("resume response used an unknown final auth module"));
    }
    const auto& data = *entry.data;
    // 33 bytes are the phase byte 0x02 and the 32-byte proof, which is why the comparison starts
    // at data() + 1.
    if (data.size() != 33 || data[0] != 0x02) {
      return error::fail(protocol_error("resume response has an invalid session-proof phase"));
    }
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not show how
    // much of a proof matched.
    if (CRYPTO_memcmp(data.data() + 1, proof.expected_server_proof.bytes().data(), 32) != 0) {
      return error::fail(protocol_error("native server session proof failed"));
    }
    return {};
  }

  // The fallback for a refusal whose layout is not the expected one: it reports just the outer
  // choice index.
  const auto rejected_by_choice = [&] {
    return error::fail(protocol_error(
        fmt::format("native Battle.net resume was rejected (choice={})", error::int128_to_string(index))));
  };
  if (index != 1) return rejected_by_choice();
  // The steps down to the detail struct use plain null checks instead of TRY, so that a mismatch
  // gives the rejection above and not a conversion error.
  const auto* failure = protocol::unwrap_present((result)->value()).as_struct();
  if (failure == nullptr) return rejected_by_choice();
  const bsn::BsnField* inner_field = failure->get("m_result");
  if (inner_field == nullptr) return rejected_by_choice();
  const auto* inner = inner_field->value.as_choice();
  if (inner == nullptr || inner->index() != 1) return rejected_by_choice();
  const auto* detail = inner->value().as_struct();
  if (detail == nullptr) return rejected_by_choice();
  // From here the layout is accepted, so a missing or non-integer code is reported as its own
  // error.
  auto code_value = TRY(member_by_name(*detail, "m_error"));
  auto code = TRY(as_integer(*code_value, "m_error"));
  auto wait_value = TRY(member_by_name(*detail, "m_wait"));
  auto wait = TRY(as_integer(*wait_value, "m_wait"));
  return error::fail(error::Error::resume_rejected(code, wait));
}

}  // namespace native::auth
