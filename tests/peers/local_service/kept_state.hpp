#pragma once

// What the local service keeps in its output folder between runs: the chat
// server's signing key and the test authority (whose modulus and
// certificate a running client has read), the ports it listened on, and
// what its world keeps (the user's groups and blocks). Restarted with the
// same folder it is the same service to such a client, which reads the keys
// only when it starts.

#include <cstdint>
#include <filesystem>

#include "simulation.hpp"

namespace local_service {

// Where the service whose --out folder is `out` keeps all this.
inline std::filesystem::path kept_folder(const std::filesystem::path& out) { return out / "kept"; }

// Makes `folder` (owner only) and has the peers keep their keys there.
// Call before anything uses a key.
void keep_keys_in(const std::filesystem::path& folder);

struct KeptPorts {
  std::uint16_t game_service = 0;
  std::uint16_t chat = 0;
  std::uint16_t sign_in_page = 0;
  std::uint16_t update_feed = 0;
};
// The ports of the last run in `folder`; zero for any not known.
KeptPorts read_ports(const std::filesystem::path& folder);
void write_ports(const std::filesystem::path& folder, KeptPorts ports);

// What the world kept in `folder`; nothing when it kept nothing yet.
Kept read_world(const std::filesystem::path& folder);
void write_world(const std::filesystem::path& folder, const Kept& kept);

// Whether nothing listens on that port of 127.0.0.1 now.
bool port_free(std::uint16_t port);

}  // namespace local_service
