// The handshake's cryptography: RC4, the session key and proof, the
// thumbprint context and signature check.

#include <new>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <gtest/gtest.h>

#include "native/crypto/rc4.hpp"
#include "native/crypto/session_proof.hpp"
#include "native/crypto/thumbprint.hpp"
#include "peer_keys.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using native::crypto::SessionProof;

// Recomputes HMAC-SHA256 directly through OpenSSL, so the tests compare the session code against
// an independent result. The 32-byte buffer matches the SHA-256 digest size, which is why the
// returned length is not used.
Bytes hmac(std::span<const std::uint8_t> key, const Bytes& message) {
  Bytes out(32);
  unsigned length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), message.data(), message.size(), out.data(), &length);
  return out;
}

// Joins the parts in the order given. The spans only borrow their bytes, so arrays, vectors and
// fixed-size fields can be mixed as long as they outlive the call.
Bytes concat(std::initializer_list<std::span<const std::uint8_t>> parts) {
  Bytes out;
  for (auto p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The cipher works in place: the first byte 'P' (0x50) becomes 0xBB, which puts the first
// keystream byte at 0xEB.
TEST(Rc4, MatchesTheKnownKeystream) {
  const std::string key = "Key";
  native::crypto::Rc4 rc4(std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()));
  std::string text = "Plaintext";
  rc4.apply(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
  EXPECT_EQ(Bytes(text.begin(), text.end()), (Bytes{0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}));
}

TEST(Rc4, CarriesTheKeystreamAcrossCalls) {
  const Bytes key(32, 0x5A);
  native::crypto::Rc4 whole(key);
  native::crypto::Rc4 pieces(key);
  // Zero input leaves the bare keystream in the buffer, so a cipher that restarted on the second
  // call would repeat its opening bytes from index 3 on.
  Bytes a(10, 0);
  Bytes b(10, 0);
  whole.apply(a);
  pieces.apply(std::span(b).first(3));
  pieces.apply(std::span(b).subspan(3));
  EXPECT_EQ(a, b);
}

TEST(SessionKey, HalvesDifferEvenForZeroInputs) {
  const Bytes seed(64, 0);
  // One value serves as both challenges, so swapping their order between the halves changes
  // nothing and only the leading 0x00 or 0x01 byte can make the halves differ.
  const Bytes challenge(16, 0);
  auto key = native::crypto::derive_session_auth_key(seed, challenge, challenge);
  ASSERT_TRUE(key);
  const auto k = key->bytes();
  EXPECT_NE(Bytes(k.begin(), k.begin() + 32), Bytes(k.begin() + 32, k.end()));
  const std::uint8_t zero[] = {0x00};
  EXPECT_EQ(Bytes(k.begin(), k.begin() + 32), hmac(seed, concat({zero, challenge, challenge})));
}

struct LengthCase {
  std::size_t seed;
  std::size_t client;
  std::size_t server;
  const char* message;
};

class SessionKeyLengths : public ::testing::TestWithParam<LengthCase> {};

TEST_P(SessionKeyLengths, AreCheckedInOrder) {
  const auto& c = GetParam();
  // The buffers are zero-filled because only their lengths matter to these cases.
  auto key = native::crypto::derive_session_auth_key(Bytes(c.seed), Bytes(c.client), Bytes(c.server));
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error(), error::Error::native_protocol(c.message));
}

// Each case leaves the later lengths wrong too, which pins the order: with 63, 15 and 15 the seed
// is reported, with 64, 15 and 17 the client challenge, and the server challenge only once the
// other two fit.
INSTANTIATE_TEST_SUITE_P(Lengths, SessionKeyLengths,
                         ::testing::Values(LengthCase{63, 15, 15,
                                                      "GameUtilities session seed is 63 bytes; expected 64"},
                                           LengthCase{64, 15, 17, "native client challenge is 15 bytes; expected 16"},
                                           LengthCase{64, 16, 17, "native server challenge is 17 bytes; expected 16"}));

TEST(SessionProof, AnswerCarriesTheChallengeAndTheClientProof) {
  Bytes seed(64);
  // Distinct seed bytes 0 to 63 make a reordered or partly used seed show up in the digests.
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(i);
  const Bytes server(16, 0x42);
  // The client challenge is not an argument; the call supplies it itself, so the expected values
  // below have to be built from the one it returns.
  auto proof = native::crypto::build_session_proof(seed, server);
  ASSERT_TRUE(proof);
  const auto answer = proof->proof_answer.bytes();
  const auto client = proof->client_challenge.bytes();
  EXPECT_EQ(answer[0], 0x01);
  // The answer is laid out as a 0x01 byte, the 16-byte client challenge at offsets 1 to 16, then
  // the 32-byte client proof from offset 17, 49 bytes in all.
  EXPECT_EQ(Bytes(answer.begin() + 1, answer.begin() + 17), Bytes(client.begin(), client.end()));

  const std::uint8_t zero[] = {0x00};
  const std::uint8_t one[] = {0x01};
  // The 64-byte session key is two digests under the seed. The second half changes the prefix byte
  // and also puts the server challenge first.
  const Bytes k = concat({hmac(seed, concat({zero, client, server})), hmac(seed, concat({one, server, client}))});
  const auto key = proof->session_key.bytes();
  EXPECT_EQ(Bytes(key.begin(), key.end()), k);
  // Both proofs hash the same messages as the key halves but are keyed with the whole session key
  // instead of the seed: prefix 0 with client first for the client, prefix 1 with server first for
  // the server.
  EXPECT_EQ(Bytes(answer.begin() + 17, answer.end()), hmac(k, concat({zero, client, server})));
  const auto expected = proof->expected_server_proof.bytes();
  EXPECT_EQ(Bytes(expected.begin(), expected.end()), hmac(k, concat({one, server, client})));
}

TEST(SessionProof, RefusesAShortSeed) {
  auto proof = native::crypto::build_session_proof(Bytes(63), Bytes(16));
  ASSERT_FALSE(proof);
  EXPECT_EQ(proof.error(), error::Error::native_protocol("GameUtilities session seed is 63 bytes; expected 64"));
}

TEST(SessionProof, IsZeroAfterDestruction) {
  // Placement in a local byte array keeps the memory readable after the explicit destructor call,
  // and the loop then covers the full object size, padding included.
  alignas(SessionProof) std::uint8_t storage[sizeof(SessionProof)];
  auto* proof = new (storage) SessionProof(std::move(*native::crypto::build_session_proof(Bytes(64, 9), Bytes(16, 3))));
  proof->~SessionProof();
  for (std::uint8_t byte : storage) ASSERT_EQ(byte, 0);
}

struct ContextCase {
  const char* address;
  Bytes context;
};

class ThumbprintContext : public ::testing::TestWithParam<ContextCase> {};

TEST_P(ThumbprintContext, IsTheIpv6FormOfThePeer) {
  auto context = native::crypto::thumbprint_context_for_peer(GetParam().address);
  ASSERT_TRUE(context) << GetParam().address;
  EXPECT_EQ(Bytes(context->begin(), context->end()), GetParam().context);
}

// IPv4 addresses take the mapped form, ten zero bytes and two 0xFF before the four octets, so a
// dotted address and its ::ffff: spelling give the same context. The zone after '%' does not enter
// the bytes.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ThumbprintContext,
    ::testing::Values(ContextCase{"10.1.2.3", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 1, 2, 3}},
                      ContextCase{"fe80::1%en0", {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
                      ContextCase{"::ffff:127.0.0.1", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1}}));

TEST(ThumbprintContext, RefusesAHostName) {
  // Three octets do not count as an IPv4 address, and a zone with no address before it is refused
  // as well.
  for (const char* text : {"chat.example", "10.1.2", "", "%en0"}) {
    auto context = native::crypto::thumbprint_context_for_peer(text);
    ASSERT_FALSE(context) << text;
    EXPECT_EQ(context.error(), error::Error::native_protocol("native peer address is not an IPv4 or IPv6 literal"));
  }
}

TEST(ThumbprintSignature, AcceptsOnlyTheKeysSignatureOverTheContext) {
  const std::array<std::uint8_t, 16> context{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
  const auto& modulus = peers::test_thumbprint_modulus();
  const Bytes signature = peers::sign_thumbprint(context);
  EXPECT_TRUE(native::crypto::verify_thumbprint_proof(context, signature, modulus));

  auto other_context = context;
  other_context[15] = 2;
  EXPECT_FALSE(native::crypto::verify_thumbprint_proof(other_context, signature, modulus));
  Bytes flipped = signature;
  flipped[0] ^= 1;
  EXPECT_FALSE(native::crypto::verify_thumbprint_proof(context, flipped, modulus));
  EXPECT_FALSE(
      native::crypto::verify_thumbprint_proof(context, Bytes(signature.begin(), signature.end() - 1), modulus));
  Bytes short_modulus = modulus;
  // The last byte is the most significant one, as the modulus is little-endian; clearing it takes
  // 8 bits off the 4096 that 512 bytes can hold.
  short_modulus.back() = 0;  // 4088 bits at most
  EXPECT_FALSE(native::crypto::verify_thumbprint_proof(context, signature, short_modulus));
  EXPECT_FALSE(native::crypto::verify_thumbprint_proof(context, signature, Bytes(512, 0)));
}

}  // namespace
