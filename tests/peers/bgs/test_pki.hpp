#pragma once

// Certificates for the fake Game Service, made once per test process with
// the OpenSSL API (EC P-256, valid for a week from an hour ago). Nothing is
// committed, so nothing secret is kept and nothing expires. A long-running
// service may keep its authority in a folder of its own, so that clients
// that trust it go on trusting it after a restart.

#include <filesystem>
#include <string>

namespace peers::game_service {

struct KeyPair {
  std::string certificate_pem;
  std::string private_key_pem;
};

class TestPki {
 public:
  // Any thread. Made on first use.
  static const TestPki& instance();
  // Makes the authority the one kept in `folder` (authority.pem and
  // authority-key.pem, valid for a year) while it is good for two more
  // days, else a new one, written there (the key with mode 0600). Call
  // before the first `instance`; any thread.
  static void keep_authority_in(const std::filesystem::path& folder);

  // The PEM file of the test authority, removed when the process ends.
  const std::string& authority_file() const { return authority_file_; }
  // For "localhost", 127.0.0.1 and ::1, by the test authority.
  const KeyPair& trusted_server() const { return trusted_; }
  // The same names, by an authority nobody trusts.
  const KeyPair& other_authority_server() const { return other_authority_; }
  // By the test authority, for "other-host.invalid" only.
  const KeyPair& other_host_server() const { return other_host_; }
  // A new server pair by the test authority for `alt_names` (as
  // "DNS:a.localhost,IP:127.0.0.1"). Any thread.
  KeyPair issue(const std::string& alt_names) const;

 private:
  TestPki();

  std::string authority_file_;
  KeyPair trusted_;
  KeyPair other_authority_;
  KeyPair other_host_;
  std::string authority_pem_;
  std::string authority_key_pem_;
};

// Makes this process trust the test authority, and it alone: points
// SSL_CERT_FILE at its file, which OpenSSL's default verify paths read each
// time a TLS context loads them. Call before any thread starts a connection.
void trust_test_authority();

}  // namespace peers::game_service
