// The certificate check the login window applies to a chain the web view
// refused: trusted exactly when the program's own TLS connections would
// trust it for that host.

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/web_auth/chain_trust.hpp"
#include "test_pki.hpp"

namespace {

using app::web_auth::chain_is_trusted;
using peers::game_service::TestPki;

// Re-encodes the first certificate in `pem` as DER, the form these tests hand to the check. `pem`
// has to hold a certificate.
std::string der_of(const std::string& pem) {
  // The BIO reads the bytes of `pem` in place, so `pem` must outlive it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  // Starting from null makes i2d_X509 allocate the buffer, which is ours to free once the bytes
  // are copied.
  unsigned char* out = nullptr;
  const int n = i2d_X509(cert.get(), &out);
  std::string der(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
  OPENSSL_free(out);
  return der;
}

class ChainTrust : public ::testing::Test {
 protected:
  void SetUp() override { peers::game_service::trust_test_authority(); }
  // The environment belongs to the whole process: without this, the missing path set by the last
  // test would reach whichever test runs next.
  void TearDown() override { ::unsetenv("SSL_CERT_FILE"); }
  const TestPki& pki = TestPki::instance();
};

TEST_F(ChainTrust, TrustsWhatTheAuthorityFileTrustsForTheNamedHost) {
  const std::vector<std::string> trusted{der_of(pki.trusted_server().certificate_pem)};
  EXPECT_TRUE(chain_is_trusted(trusted, "localhost"));
  EXPECT_TRUE(chain_is_trusted(trusted, "127.0.0.1"));
  EXPECT_TRUE(chain_is_trusted(trusted, "::1"));
  // Neither a subdomain of a named host nor a neighbouring address is covered, and an empty host
  // matches nothing rather than skipping the name check.
  EXPECT_FALSE(chain_is_trusted(trusted, "eu.localhost"));
  EXPECT_FALSE(chain_is_trusted(trusted, "127.0.0.2"));
  EXPECT_FALSE(chain_is_trusted(trusted, ""));

  const std::vector<std::string> issued{der_of(pki.issue("DNS:eu.valtrice.localhost").certificate_pem)};
  EXPECT_TRUE(chain_is_trusted(issued, "eu.valtrice.localhost"));
  // A certificate for a subdomain says nothing of its parent.
  EXPECT_FALSE(chain_is_trusted(issued, "valtrice.localhost"));
}

TEST_F(ChainTrust, RefusesOtherAuthoritiesOtherHostsAndBrokenChains) {
  EXPECT_FALSE(chain_is_trusted(std::vector{der_of(pki.other_authority_server().certificate_pem)}, "localhost"));
  EXPECT_FALSE(chain_is_trusted(std::vector{der_of(pki.other_host_server().certificate_pem)}, "localhost"));
  EXPECT_FALSE(chain_is_trusted(std::vector<std::string>{}, "localhost"));
  EXPECT_FALSE(chain_is_trusted(std::vector<std::string>{"not a certificate"}, "localhost"));
  const std::string der = der_of(pki.trusted_server().certificate_pem);
  // The certificate still parses with one byte after it, so an entry must be used up to its end.
  EXPECT_FALSE(chain_is_trusted(std::vector{der + "x"}, "localhost"));
  // A good first certificate does not excuse an unreadable one behind it.
  EXPECT_FALSE(chain_is_trusted(std::vector{der, std::string("junk")}, "localhost"));
}

TEST_F(ChainTrust, TrustsNothingOnceTheAuthorityIsNoLongerTrusted) {
  const std::vector<std::string> trusted{der_of(pki.trusted_server().certificate_pem)};
  ::setenv("SSL_CERT_FILE", "/nonexistent/authority.pem", 1);
  // The first test accepts this same certificate, so the answer has to follow the variable as it
  // stands now.
  EXPECT_FALSE(chain_is_trusted(trusted, "localhost"));
}

}  // namespace
