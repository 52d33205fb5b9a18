#pragma once

// The chat server's signing key for tests, generated once per test process
// (never stored), and the deployment settings a client needs to trust it.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "bgs/deployment_settings.hpp"

namespace peers {

// The public modulus, 512 bytes, least significant byte first.
const std::vector<std::uint8_t>& test_thumbprint_modulus();

// RSA PKCS#1 v1.5 SHA-512 signature of context ‖ "Thumbprint.IPv6", least
// significant byte first, as the server sends it.
std::vector<std::uint8_t> sign_thumbprint(std::span<const std::uint8_t, 16> context);

// Settings with the test key's modulus, two test labels and a test
// check-value function (the peer uses the same values).
bgs::DeploymentSettings test_settings();

}  // namespace peers
