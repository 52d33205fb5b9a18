/*
 * Verifies a DER certificate chain for one host against OpenSSL's default store. The first
 * certificate is the one judged; the others go into a stack that only helps build a path to an
 * authority in the store. Purpose, level and name are set on the context before the single verify
 * call. A blob that does not parse gives false, just as a failed verification does.
 */
#include "app/web_auth/chain_trust.hpp"

#include <arpa/inet.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace app::web_auth {

namespace {

using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;
using Stack = std::unique_ptr<STACK_OF(X509), decltype([](STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); })>;
using Store = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;
using StoreContext = std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)>;

Certificate parse(const std::string& der) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* cursor = bytes;
  Certificate cert(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())), X509_free);
  // Trailing bytes after the certificate mean the blob is not one
  // certificate.
  if (cert && cursor != bytes + der.size()) cert.reset();
  return cert;
}

bool is_address(const std::string& host) {
  unsigned char buffer[16];
  // Sixteen bytes hold either result: IPv4 writes 4, IPv6 16.
  return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

bool chain_is_trusted(std::span<const std::string> chain, std::string_view host_view) {
  // An empty name would make set1_host drop the name check, so it must not get that far.
  if (chain.empty() || host_view.empty()) return false;
  const std::string host(host_view);
  Certificate leaf = parse(chain.front());
  if (!leaf) return false;
  Stack untrusted(sk_X509_new_null());
  if (!untrusted) return false;
  for (std::size_t i = 1; i < chain.size(); ++i) {
    Certificate cert = parse(chain[i]);
    if (!cert || sk_X509_push(untrusted.get(), cert.get()) == 0) return false;
    // The stack keeps the bare pointer and frees it later, so ownership is given up only after the
    // push succeeded.
    cert.release();
  }

  Store store(X509_STORE_new(), X509_STORE_free);
  if (!store || X509_STORE_set_default_paths(store.get()) != 1) return false;
  // Borrows the store, leaf and stack; declared last, it is destroyed first.
  StoreContext context(X509_STORE_CTX_new(), X509_STORE_CTX_free);
  if (!context || X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), untrusted.get()) != 1) return false;

  // The checks a TLS client makes of its server, as the Game Service
  // connection's handshake does: server purpose, the peer's name, and keys
  // and signatures of the default security level.
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
  if (X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER) != 1) return false;
  X509_VERIFY_PARAM_set_auth_level(param, 2);
  const int named = is_address(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                                     : X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
  if (named != 1) return false;
  // "*.example.com" can still match, "w*.example.com" cannot.
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  // Errors can come back negative, so only exactly 1 counts.
  return X509_verify_cert(context.get()) == 1;
}

}  // namespace app::web_auth
