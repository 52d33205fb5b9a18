/*
 * Checks an RSA signature that binds a server to its network address. thumbprint_context_for_peer
 * turns the peer's address text into 16 bytes, and verify_thumbprint_proof puts those bytes in
 * front of a fixed suffix and verifies the signature over the whole. Modulus and signature both
 * arrive least significant byte first, so each is converted before OpenSSL uses it.
 */
#include "native/crypto/thumbprint.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

namespace native::crypto {

namespace {

constexpr std::string_view kThumbprintSuffix = "Thumbprint.IPv6";

// Owns the OpenSSL objects of one check so every exit frees them.
struct VerifyResources {
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  OSSL_PARAM_BLD* builder = nullptr;
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* key_ctx = nullptr;
  EVP_PKEY* key = nullptr;
  EVP_MD_CTX* md_ctx = nullptr;
  // OpenSSL's free functions accept null, so this also works when a check stops halfway.
  ~VerifyResources() {
    EVP_MD_CTX_free(md_ctx);
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(key_ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    BN_free(e);
    BN_free(n);
  }
};

}  // namespace

error::Result<std::array<std::uint8_t, 16>> thumbprint_context_for_peer(std::string_view address) {
  // Without a '%', find returns npos and substr keeps the whole text. The copy supplies the
  // terminating null that inet_pton needs.
  const std::string host(address.substr(0, address.find('%')));
  std::array<std::uint8_t, 16> out{};
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    out[10] = 0xFF;
    out[11] = 0xFF;
    std::memcpy(out.data() + 12, &v4, 4);
    return out;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    std::memcpy(out.data(), &v6, 16);
    return out;
  }
  return error::fail(error::Error::native_protocol("native peer address is not an IPv4 or IPv6 literal"));
}

bool verify_thumbprint_proof(std::span<const std::uint8_t> context, std::span<const std::uint8_t> signature,
                             std::span<const std::uint8_t> modulus) {
  if (context.size() != 16 || signature.size() != 512 || modulus.size() != 512) return false;

  VerifyResources r;
  r.n = BN_lebin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr);
  r.e = BN_new();
  if (r.n == nullptr || r.e == nullptr || BN_set_word(r.e, 65537) != 1) return false;
  // The right length is not enough: the top bit must be set too, so a modulus padded with zeros at
  // its most significant end is refused.
  if (BN_num_bits(r.n) != 4096) return false;

  r.builder = OSSL_PARAM_BLD_new();
  if (r.builder == nullptr || OSSL_PARAM_BLD_push_BN(r.builder, OSSL_PKEY_PARAM_RSA_N, r.n) != 1 ||
      OSSL_PARAM_BLD_push_BN(r.builder, OSSL_PKEY_PARAM_RSA_E, r.e) != 1) {
    return false;
  }
  // The builder refers to n and e until this call, so they must stay alive up to here.
  r.params = OSSL_PARAM_BLD_to_param(r.builder);
  r.key_ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  if (r.params == nullptr || r.key_ctx == nullptr || EVP_PKEY_fromdata_init(r.key_ctx) != 1 ||
      EVP_PKEY_fromdata(r.key_ctx, &r.key, EVP_PKEY_PUBLIC_KEY, r.params) != 1) {
    return false;
  }

  std::vector<std::uint8_t> message(context.begin(), context.end());
  message.insert(message.end(), kThumbprintSuffix.begin(), kThumbprintSuffix.end());
  // The signature arrives least significant byte first.
  std::vector<std::uint8_t> big_endian(signature.rbegin(), signature.rend());

  r.md_ctx = EVP_MD_CTX_new();
  EVP_PKEY_CTX* verify_ctx = nullptr;  // owned by md_ctx
  if (r.md_ctx == nullptr || EVP_DigestVerifyInit(r.md_ctx, &verify_ctx, EVP_sha512(), nullptr, r.key) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(verify_ctx, RSA_PKCS1_PADDING) != 1) {
    return false;
  }
  // Only 1 means a match; 0 is a mismatch and negative values are errors, so a plain truth test
  // would accept failures.
  return EVP_DigestVerify(r.md_ctx, big_endian.data(), big_endian.size(), message.data(), message.size()) == 1;
}

}  // namespace native::crypto
