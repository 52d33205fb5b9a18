#pragma once

// What the local service keeps in its output folder between runs: the chat
// server's signing key and the test authority (whose modulus and
// certificate a running client has read), and the ports it listened on.
// Restarted with the same folder it is the same service to such a client,
// which reads them only when it starts.

#include <cstdint>
#include <filesystem>

namespace local_service {

// Makes `folder` (owner only) and has the peers keep their keys there.
// Call before anything uses a key.
void keep_keys_in(const std::filesystem::path& folder);

struct KeptPorts {
  std::uint16_t game_service = 0;
  std::uint16_t chat = 0;
};
// The ports of the last run in `folder`; zero for any not known.
KeptPorts read_ports(const std::filesystem::path& folder);
void write_ports(const std::filesystem::path& folder, KeptPorts ports);

// Whether nothing listens on that port of 127.0.0.1 now.
bool port_free(std::uint16_t port);

}  // namespace local_service
