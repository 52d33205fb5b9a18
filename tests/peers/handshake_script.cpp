/*
 * Plays the server's half of the resume handshake as named steps run in order against one
 * PeerSession, and builds the bootstrap a test client needs to connect. The steps share state
 * through the session: the proof request stores the server challenge, the proof response adds the
 * client challenge and derives the session key, and the resume response proves that key back. They
 * therefore depend on their order. A fault swaps one named step for a variant. Both sides must
 * start from the same seed, or the proofs differ.
 */
#include "error/try.hpp"
#include "handshake_script.hpp"

#include <algorithm>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <fmt/format.h>

#include "bsn/codec.hpp"
#include "peer_keys.hpp"

namespace peers {

namespace {

using bsn::BsnValue;
using native::protocol::FieldList;

constexpr std::string_view kAuth = "Battlenet::Client::Authentication::";

std::string auth_type(std::string_view name) { return std::string(kAuth) + std::string(name); }

error::Error script_error(std::string text) { return error::Error::transport(std::move(text)); }

// Reads two digits per byte. A single digit left at the end is dropped, so "abc" gives the one
// byte 0xab, and a pair such as "zz" makes std::stoi throw.
std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// Packs the characters with the first one highest, so a short code ends up in the low bytes: "S2"
// gives 0x5332 and "Mc64" gives 0x4D633634. A fifth character would push the first one out.
std::uint32_t fourcc(std::string_view text) {
  std::uint32_t v = 0;
  for (char c : text) v = (v << 8) | static_cast<std::uint8_t>(c);
  return v;
}

// The variant type and index of a choice member.
struct Variant {
  error::Int128 index;
  std::uint32_t type;
};

// Gives names to the pair that choice_variant returns, so that callers cannot mix up the index,
// which goes into the choice, with the type, which its content is built on.
error::Result<Variant> variant(const native::protocol::Zo2NativeProtocol& protocol, std::uint32_t choice_type,
                               std::string_view name) {
  auto found = TRY(protocol.choice_variant(choice_type, name));
  return Variant{found.first, found.second};
}

// The caller passes the element type of the list the module will go into, as the proof request and
// the resume response each look up their own.
error::Result<BsnValue> auth_module(const native::protocol::Zo2NativeProtocol& protocol, std::uint32_t element_type,
                                    std::vector<std::uint8_t> id, std::vector<std::uint8_t> data) {
  FieldList fields;
  fields.emplace_back("m_id", BsnValue::bytes(std::move(id)));
  fields.emplace_back("m_data", BsnValue::bytes(std::move(data)));
  return protocol.struct_value(element_type, std::move(fields));
}

// Checks the client's first record and changes nothing in the session. Each step down the value
// tree may yield null, and the chain carries that null on, so one test at the end covers a wrong
// shape at any level.
PeerStep expect_resume_request() {
  return [](PeerSession& s) -> error::Result<void> {
    auto record = TRY(s.expect(0, 1, auth_type("ResumeRequest")));
    const auto* request = record.value.as_struct();
    const auto* common_field = request ? request->get("RequestCommon") : nullptr;
    const auto* common = common_field ? common_field->value.as_struct() : nullptr;
    if (common == nullptr) return error::fail(script_error("resume request has no RequestCommon"));
    const std::pair<const char*, const char*> codes[] = {
        {"m_program", "S2"}, {"m_platform", "Mc64"}, {"m_locale", "enUS"}};
    // A missing member, a member of another kind and a wrong code all give the same error, which
    // names the member and the expected code.
    for (const auto& [member, code] : codes) {
      const auto* field = common->get(member);
      if (field == nullptr || field->value.as_four_cc() == nullptr || *field->value.as_four_cc() != fourcc(code)) {
        return error::fail(script_error(fmt::format("resume request {} is not {}", member, code)));
      }
    }
    const auto* versions = common->get("m_versions");
    // Only the number of versions is checked; their contents may be anything.
    if (versions == nullptr || versions->value.as_array() == nullptr || versions->value.as_array()->size() != 5) {
      return error::fail(script_error("resume request does not carry five component versions"));
    }
    return {};
  };
}

// Besides its normal place, this step stands in for the proof request in the UnexpectedRoute
// fault.
PeerStep send_configuration() {
  return [](PeerSession& s) -> error::Result<void> {
    FieldList fields;
    fields.emplace_back("m_useS3Depot", BsnValue::boolean(false));
    return s.send(0, 18, auth_type("Configuration"), std::move(fields));
  };
}

PeerStep send_rejection(int code) {
  return [code](PeerSession& s) -> error::Result<void> {
    FieldList fields;
    fields.emplace_back("m_error", BsnValue::integer(code));
    return s.send(1, 1, "Battlenet::Client::Connection::Boom", std::move(fields));
  };
}

// Sends two modules: the signed thumbprint, by which the client can check the server, and the
// server challenge, which the client must answer.
PeerStep send_proof_request(bool corrupt_signature) {
  return [corrupt_signature](PeerSession& s) -> error::Result<void> {
    // The challenge has to be in the session before the module data below copies it. Later steps
    // read it from there to derive the key and compute both proofs.
    RAND_bytes(s.server_challenge.data(), 16);
    const auto& protocol = s.protocol();
    // The element type is reached from the record type through its list member, so the modules are
    // built on exactly the type that the list holds.
    auto type = TRY(protocol.metadata().unique_type_id(auth_type("ProofRequest")));
    auto list = TRY(protocol.member_type(type, "m_request"));
    auto element = TRY(protocol.array_element(list));

    std::vector<std::uint8_t> signature = sign_thumbprint(s.local_address_context);
    // Flipping the lowest bit of byte 100, for example 0x40 to 0x41, keeps the length and the
    // record's layout valid, so what is wrong is the signature alone. The signature must be longer
    // than 100 bytes.
    if (corrupt_signature) signature[100] ^= 0x01;
    // The first byte tells the session messages apart: 0x00 for this challenge, 0x01 for the
    // client's answer and 0x02 for the server's proof.
    std::vector<std::uint8_t> session_data{0x00};
    session_data.insert(session_data.end(), s.server_challenge.begin(), s.server_challenge.end());

    auto thumbprint = TRY(auth_module(protocol, element, peer_thumbprint_module_id(), std::move(signature)));
    auto session = TRY(auth_module(protocol, element, peer_session_module_id(), std::move(session_data)));
    std::vector<BsnValue> modules;
    modules.push_back(std::move(thumbprint));
    modules.push_back(std::move(session));
    FieldList fields;
    fields.emplace_back("m_request", BsnValue::array(std::move(modules)));
    return s.send(0, 2, auth_type("ProofRequest"), std::move(fields));
  };
}

// Reads the client's answer, derives the session key as the server does and
// checks the client's proof.
PeerStep expect_proof_response() {
  // On success the session holds the client challenge and the full session key, both of which the
  // resume response needs. Any failure ends the step with an error; a wrong proof is found after
  // those two are already stored.
  return [](PeerSession& s) -> error::Result<void> {
    auto record = TRY(s.expect(0, 2, auth_type("ProofResponse")));
    const auto* response = record.value.as_struct();
    const auto* list = response ? response->get("m_response") : nullptr;
    const auto* answers = list ? list->value.as_array() : nullptr;
    // Two modules were sent, but one answer is expected back, the one to the session challenge.
    if (answers == nullptr || answers->size() != 1) {
      return error::fail(script_error("proof response does not hold exactly one answer"));
    }
    const auto* answer_struct = (*answers)[0].as_struct();
    const auto* data_field = answer_struct ? answer_struct->get("m_data") : nullptr;
    const auto* data = data_field ? data_field->value.as_bytes() : nullptr;
    // The 49 bytes are 1 for the tag, 16 for the client challenge (offsets 1 to 16) and 32 for the
    // proof (offsets 17 to 48).
    if (data == nullptr || data->size() != 49 || (*data)[0] != 0x01) {
      return error::fail(script_error("proof answer is not 01 ‖ challenge ‖ proof"));
    }
    // Must come before the digests below, which read the client challenge from the session.
    std::copy(data->begin() + 1, data->begin() + 17, s.client_challenge.begin());
    const std::uint8_t zero[] = {0x00};
    const std::uint8_t one[] = {0x01};
    // The session key is made of two digests keyed with the seed. The second uses another tag and
    // the challenges in swapped order, so the two halves differ. They are written at bytes 0 and
    // 32 of the key.
    const auto first = peer_hmac(s.seed(), {zero, s.client_challenge, s.server_challenge});
    const auto second = peer_hmac(s.seed(), {one, s.server_challenge, s.client_challenge});
    std::copy(first.begin(), first.end(), s.session_key.begin());
    std::copy(second.begin(), second.end(), s.session_key.begin() + 32);
    // The message is the same as for the first half of the key, but the digest is keyed with the
    // new session key, not the seed, so both halves must be in place by now.
    const auto expected = peer_hmac(s.session_key, {zero, s.client_challenge, s.server_challenge});
    // Compares the 32 proof bytes after the tag and the challenge, in a time that does not depend
    // on where they differ.
    if (CRYPTO_memcmp(expected.data(), data->data() + 17, 32) != 0) {
      return error::fail(script_error("client session proof does not match"));
    }
    return {};
  };
}

// Still goes out in clear, because sending is protected only after the resume response.
PeerStep send_regulator_update() {
  return [](PeerSession& s) -> error::Result<void> {
    FieldList fields;
    fields.emplace_back("m_threshold", BsnValue::integer(100));
    fields.emplace_back("m_rate", BsnValue::integer(10));
    return s.send(1, 11, "Battlenet::Client::Connection::RegulatorUpdate", std::move(fields));
  };
}

// The success response, after which the server encrypts what it sends.
PeerStep send_resume_success(bool corrupt_proof) {
  // First walks the schema from the response down to the element type of m_finalRequest, then
  // builds the values the other way, from the module outwards, since each struct needs its
  // finished content.
  return [corrupt_proof](PeerSession& s) -> error::Result<void> {
    const auto& protocol = s.protocol();
    auto type = TRY(protocol.metadata().unique_type_id(auth_type("ResumeResponse")));
    auto result_type = TRY(protocol.member_type(type, "m_result"));
    auto success = TRY(variant(protocol, result_type, "success"));
    auto common_type = TRY(protocol.member_type(success.type, "ResponseSuccessCommon"));
    auto list_type = TRY(protocol.member_type(common_type, "m_finalRequest"));
    auto element = TRY(protocol.array_element(list_type));

    const std::uint8_t one[] = {0x01};
    // The counterpart of the client's proof: the same key, but tag 0x01 and the server challenge
    // first. The two proofs therefore differ, and the client's cannot simply be sent back to it.
    const auto server_proof = peer_hmac(s.session_key, {one, s.server_challenge, s.client_challenge});
    std::vector<std::uint8_t> data{0x02};
    data.insert(data.end(), server_proof.begin(), server_proof.end());
    // Index 0 is the tag, so index 5 is the fifth byte of the digest. The flip turns 0x3C into
    // 0x2C, for example, and leaves the tag and the length correct.
    if (corrupt_proof) data[5] ^= 0x10;
    auto module = TRY(auth_module(protocol, element, peer_session_module_id(), std::move(data)));
    std::vector<BsnValue> finals;
    finals.push_back(std::move(module));
    FieldList common_fields;
    common_fields.emplace_back("m_finalRequest", BsnValue::array(std::move(finals)));
    auto common = TRY(protocol.struct_value(common_type, std::move(common_fields)));
    FieldList success_fields;
    success_fields.emplace_back("ResponseSuccessCommon", std::move(common));
    auto success_value = TRY(protocol.struct_value(success.type, std::move(success_fields)));
    FieldList fields;
    fields.emplace_back("m_result", BsnValue::choice(success.index, std::move(success_value)));
    // The response itself has to leave in clear, so protection starts after the send. If the send
    // fails, TRY returns first and protection stays off.
    TRY(s.send(0, 1, auth_type("ResumeResponse"), std::move(fields)));
    s.start_send_protection();
    return {};
  };
}

// The refusal is a choice within a choice, and both members are called m_result: the outer one
// picks "failure", the inner one "wait", which holds the error and the waiting time.
PeerStep send_resume_refusal(int code, int wait) {
  return [code, wait](PeerSession& s) -> error::Result<void> {
    const auto& protocol = s.protocol();
    auto type = TRY(protocol.metadata().unique_type_id(auth_type("ResumeResponse")));
    auto result_type = TRY(protocol.member_type(type, "m_result"));
    auto failure = TRY(variant(protocol, result_type, "failure"));
    auto inner_type = TRY(protocol.member_type(failure.type, "m_result"));
    auto detail = TRY(variant(protocol, inner_type, "wait"));
    FieldList detail_fields;
    detail_fields.emplace_back("m_error", BsnValue::integer(code));
    detail_fields.emplace_back("m_wait", BsnValue::integer(wait));
    auto detail_value = TRY(protocol.struct_value(detail.type, std::move(detail_fields)));
    FieldList failure_fields;
    failure_fields.emplace_back("m_result", BsnValue::choice(detail.index, std::move(detail_value)));
    auto failure_value = TRY(protocol.struct_value(failure.type, std::move(failure_fields)));
    FieldList fields;
    fields.emplace_back("m_result", BsnValue::choice(failure.index, std::move(failure_value)));
    return s.send(0, 1, auth_type("ResumeResponse"), std::move(fields));
  };
}

// The enable-encryption record arrives in clear; everything after it is encrypted.
PeerStep expect_enable_encryption() {
  return [](PeerSession& s) -> error::Result<void> {
    auto record = TRY(s.expect(1, 5, "Battlenet::Client::Connection::EnableEncryption"));
    // The two directions switch at different records: sending after the resume response, receiving
    // here. Starting earlier would treat this clear record as encrypted.
    s.start_receive_protection();
    return {};
  };
}

// Closing counts as success for this step, so the script reports no error of its own; the client
// is the side that notices.
PeerStep close_connection() {
  return [](PeerSession& s) -> error::Result<void> {
    s.close();
    return {};
  };
}

}  // namespace

std::vector<std::uint8_t> peer_thumbprint_module_id() {
  return from_hex("6175746800000000d7e6624080c1aba66dee63a6f3928d8a5469257f5820b5721fb8c32b6b5bef5d");
}

std::vector<std::uint8_t> peer_session_module_id() {
  return from_hex("6175746800000000895005340a630a6465a65fec96323c310bca8a9f66eceeb1887a9d6c0e67612e");
}

// Builds the faultless script first and then alters it. The step names tie the two parts together,
// so a name changed in the list must be changed in the cut_at calls as well.
Script handshake_script(HandshakeFault fault) {
  Script script;
  script.then("resume-request", expect_resume_request())
      .then("configuration", send_configuration())
      .then("proof-request", send_proof_request(false))
      .then("proof-response", expect_proof_response())
      .then("regulator-update", send_regulator_update())
      .then("resume-response", send_resume_success(false))
      .then("enable-encryption", expect_enable_encryption());
  switch (fault) {
    case HandshakeFault::None: break;
    case HandshakeFault::Rejection: script.cut_at("configuration", send_rejection(5)); break;
    case HandshakeFault::UnexpectedRoute: script.cut_at("proof-request", send_configuration()); break;
    case HandshakeFault::BadSignature: script.cut_at("proof-request", send_proof_request(true)); break;
    case HandshakeFault::WrongServerProof: script.cut_at("resume-response", send_resume_success(true)); break;
    case HandshakeFault::ResumeRejected: script.cut_at("resume-response", send_resume_refusal(-2, 30)); break;
    // The regulator update is the first step after the proof response, so the close comes once the
    // client's proof has been read and accepted.
    case HandshakeFault::EarlyClose: script.cut_at("regulator-update", close_connection()); break;
  }
  return script;
}

// A fixed pattern, so separate calls give the same seed. Byte 0 is 0xA0 and byte 1 is 0xA0 ^ 7 =
// 0xA7; at byte 37 the product 259 exceeds a byte, and the cast keeps 0xA3.
std::vector<std::uint8_t> test_seed() {
  std::vector<std::uint8_t> seed(64);
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(0xA0 ^ (i * 7));
  return seed;
}

// Walks the schema down to the success variant, then builds the value from the inside out and
// encodes it without a record header. The return type has no room for an error, so a failed schema
// lookup or encoding prints its message and aborts the test program.
std::vector<std::uint8_t> front_logon_bytes(const native::protocol::Zo2NativeProtocol& protocol,
                                            std::uint8_t account_region, std::uint8_t game_account_region,
                                            std::string_view game_account_name) {
  const auto type = protocol.types().logon_response3;
  auto wrapper_type = protocol.member_type(type, "LogonResponse");
  // Each lookup runs only if the one before it worked and otherwise passes its error on, so the
  // single check of common_type below reports the first failure.
  auto result_type = wrapper_type ? protocol.member_type(*wrapper_type, "m_result") : wrapper_type;
  auto success = result_type ? protocol.choice_variant(*result_type, "success")
                             : error::Result<std::pair<error::Int128, std::uint32_t>>(error::fail(result_type.error()));
  auto common_type = success ? protocol.member_type(success->second, "ResponseSuccessCommon")
                             : error::Result<std::uint32_t>(error::fail(success.error()));
  if (!common_type) {
    std::fprintf(stderr, "front logon schema: %s\n", common_type.error().message().c_str());
    std::abort();
  }
  FieldList common_fields;
  common_fields.emplace_back("m_pingTimeout", BsnValue::integer(120));
  auto common = protocol.struct_value(*common_type, std::move(common_fields));
  FieldList success_fields;
  success_fields.emplace_back("ResponseSuccessCommon", std::move(*common));
  success_fields.emplace_back("m_accountRegion", BsnValue::integer(account_region));
  success_fields.emplace_back("m_gameAccountRegion", BsnValue::integer(game_account_region));
  // The account name is a byte field in this record, not a string, hence the copy into a vector.
  success_fields.emplace_back("m_gameAccountName", BsnValue::bytes(std::vector<std::uint8_t>(game_account_name.begin(),
                                                                                             game_account_name.end())));
  success_fields.emplace_back("m_logonFailures", BsnValue::integer(0));
  auto success_value = protocol.struct_value(success->second, std::move(success_fields));
  FieldList wrapper_fields;
  wrapper_fields.emplace_back("m_result", BsnValue::choice(success->first, std::move(*success_value)));
  auto wrapper = protocol.struct_value(*wrapper_type, std::move(wrapper_fields));
  FieldList fields;
  fields.emplace_back("LogonResponse", std::move(*wrapper));
  auto value = protocol.struct_value(type, std::move(fields));
  bsn::BitWriter writer;
  if (auto r = bsn::BsnCodec::encode_into(protocol.metadata(), writer, type, *value); !r) {
    std::fprintf(stderr, "front logon encoding: %s\n", r.error().message().c_str());
    std::abort();
  }
  // The codec writes bits, so the value may end inside a byte. Aligning completes that byte: 13
  // bits, for example, become 2 bytes.
  writer.align();
  return std::move(writer).take_bytes();
}

// The account region 2 and the account name appear twice, inside the encoded logon response and as
// members of the bootstrap. Change them together, or the two will disagree.
bgs::model::Zo2Bootstrap test_bootstrap(const native::protocol::Zo2NativeProtocol& protocol, std::uint16_t port) {
  const auto seed = test_seed();
  const auto logon = front_logon_bytes(protocol, 2, 1, "TestAccount");
  auto key = bgs::model::SecretBytes::make(bgs::model::SecretBuffer(seed.begin(), seed.end()));
  auto response = bgs::model::SecretBytes::make(bgs::model::SecretBuffer(logon.begin(), logon.end()));
  return bgs::model::Zo2Bootstrap{fmt::format("127.0.0.1:{}", port),
                                  std::move(*key),
                                  2,
                                  "TestAccount",
                                  "player@example.test",
                                  std::move(*response)};
}

}  // namespace peers
