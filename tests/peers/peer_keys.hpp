#pragma once

// The chat server's signing key for tests, and the deployment settings a
// client needs to trust it. The key is the one the file named by
// VALTRICE_TEST_PEER_KEY holds (the tests' own, made once at build time by
// valtrice_peer_key), else one generated once per process; it is never
// stored, unless a long-running service keeps it in a file of its own.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "bgs/deployment_settings.hpp"

namespace peers {

// Makes the key the one in `file` (PEM), or makes a new one and writes it
// there (mode 0600) when the file holds none: a service restarted with the
// same file keeps the key its clients trust. Call before the key is first
// used; any thread.
void keep_test_key_in(const std::filesystem::path& file);

// The public modulus, 512 bytes, least significant byte first.
const std::vector<std::uint8_t>& test_thumbprint_modulus();

// RSA PKCS#1 v1.5 SHA-512 signature of context ‖ "Thumbprint.IPv6", least
// significant byte first, as the server sends it.
std::vector<std::uint8_t> sign_thumbprint(std::span<const std::uint8_t, 16> context);

// Settings with the test key's modulus, two test labels and a test
// check-value function (the peer uses the same values).
bgs::DeploymentSettings test_settings();

}  // namespace peers
