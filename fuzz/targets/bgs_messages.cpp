// The body of one Game Service frame, decoded as one of the messages the
// client receives: the first input byte picks the message, the rest is its
// body. Decoded values go where the client sends them next (the logon
// session, the attributes of the bootstrap answer), and attributes, which
// the client also encodes, must encode to bytes that decode back to the same
// encoding.

#include <cstdint>
#include <span>
#include <vector>

#include "bgs/model/logon_session.hpp"
#include "bgs/protocol/authentication.hpp"
#include "bgs/protocol/codec.hpp"
#include "bgs/protocol/connection.hpp"
#include "bgs/protocol/game_utilities.hpp"
#include "bgs/protocol/header.hpp"
#include "fuzz_support.hpp"

namespace {

namespace bp = bgs::protocol;
namespace v1 = bgs::protocol::authentication::v1;

template <class M>
void decode_only(std::span<const std::uint8_t> body) {
  (void)bp::decode<M>(body);
}

void logon_result(std::span<const std::uint8_t> body) {
  auto result = bp::decode<v1::LogonResult>(body);
  if (!result) return;
  (void)bgs::model::LogonSession::try_from(std::move(*result));
}

void client_response(std::span<const std::uint8_t> body) {
  auto response = bp::decode<bp::ClientResponse>(body);
  if (!response) return;
  for (const auto& attribute : response->attribute) {
    const auto once = bp::encode(attribute);
    auto back = bp::decode<bp::Attribute>(once);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(bp::encode(*back) == once);
  }
}

using Decoder = void (*)(std::span<const std::uint8_t>);
constexpr Decoder kDecoders[] = {
    decode_only<bp::Header>,
    decode_only<bp::ConnectResponse>,
    decode_only<bp::EchoRequest>,
    decode_only<v1::ChallengeExternalRequest>,
    decode_only<v1::ChallengeExternalResult>,
    logon_result,
    decode_only<v1::LogonUpdateRequest>,
    decode_only<v1::GameAccountSelectedRequest>,
    decode_only<v1::GenerateWebCredentialsResponse>,
    client_response,
};

}  // namespace

// Past the decoded-message bound: 10,000 empty elements take 20,000 bytes.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::default_max_len(argc, argv, 64 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  constexpr std::size_t count = sizeof(kDecoders) / sizeof(kDecoders[0]);
  kDecoders[data[0] % count](std::span<const std::uint8_t>(data + 1, size - 1));
  return 0;
}
