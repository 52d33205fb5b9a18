#pragma once

// Values of the deployment: fixed settings that must match the servers the
// client talks to. They are one value passed down from the start of the
// program; tests inject their own. The compiled-in defaults are
// placeholders: with them no real server will accept the client.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bgs {

// The check value of two hand-packed chat server requests: mixes the four
// bytes written before it (read little-endian) with a per-request addend in
// 32-bit arithmetic; the caller keeps the low bits it needs.
using CheckValueFunction = std::function<std::uint32_t(std::uint32_t input, std::uint32_t addend)>;

struct DeploymentSettings {
  // --- Game Service ---

  // The regional Game Service host the client connects to, and its port.
  std::string regional_host = "gs.valtrice.invalid";
  std::uint16_t regional_port = 1119;
  // The WebSocket sub-protocol the Game Service expects: 17 ASCII characters.
  std::string subprotocol_token = "placeholder.rpc.0";
  // The account host (18 bytes) whose subdomains serve the web login page;
  // a challenge pointing anywhere else is refused.
  std::string account_host = "login.example.test";

  // --- Chat server (native) protocol ---

  // The public modulus of the key the chat server signs its thumbprint
  // with: 4096 bits, 512 bytes, least significant byte first (exponent 65537).
  std::vector<std::uint8_t> thumbprint_modulus = std::vector<std::uint8_t>(512, 0);

  // Derive the RC4 keys of the two directions from the session key.
  std::array<std::uint8_t, 16> receive_label = {'v', 'a', 'l', 't', 'r', 'i', 'c', 'e',
                                                '-', 'r', 'e', 'c', 'v', '-', '0', '0'};
  std::array<std::uint8_t, 16> send_label = {'v', 'a', 'l', 't', 'r', 'i', 'c', 'e',
                                             '-', 's', 'e', 'n', 'd', '-', '0', '0'};

  CheckValueFunction check_value = [](std::uint32_t input, std::uint32_t addend) { return input + addend; };
  std::uint32_t toon_select_addend = 0;    // 10-bit check value of the toon selection
  std::uint32_t cache_request_addend = 0;  // 23-bit check value of the cache stream request
};

}  // namespace bgs
