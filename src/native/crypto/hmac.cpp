/*
 * Computes HMAC-SHA256 through OpenSSL's EVP_MAC interface, feeding the parts in order into one
 * context so that callers need not join them in a buffer first. Any library failure prints a
 * message and aborts the process, so a returned digest is always complete.
 */
#include "native/crypto/hmac.hpp"

#include <cstdio>
#include <cstdlib>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace native::crypto {

namespace {

[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "fatal: %s\n", what);
  std::abort();
}

}  // namespace

SecretArray<32> hmac_sha256(Bytes key, std::initializer_list<Bytes> parts) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (mac == nullptr) fatal("HMAC is unavailable");
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  // The context holds its own reference to the algorithm, so this one can be dropped at once.
  EVP_MAC_free(mac);
  if (ctx == nullptr) fatal("HMAC context allocation failed");
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_end(),
  };
  if (EVP_MAC_init(ctx, key.data(), key.size(), params) != 1) fatal("HMAC init failed");
  for (Bytes part : parts) {
    // Empty parts add nothing to the digest and may have a null data pointer, so they are skipped.
    if (!part.empty() && EVP_MAC_update(ctx, part.data(), part.size()) != 1) {
      fatal("HMAC update failed");
    }
  }
  SecretArray<32> out;
  std::size_t written = 0;
  if (EVP_MAC_final(ctx, out.bytes().data(), &written, out.size()) != 1 || written != 32) {
    fatal("HMAC final failed");
  }
  EVP_MAC_CTX_free(ctx);
  return out;
}

}  // namespace native::crypto
