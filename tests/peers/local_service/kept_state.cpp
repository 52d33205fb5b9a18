/*
 * Keeps ports and world facts as text files of name and number pairs, each rewritten whole on a
 * write. Reading reports no error: a missing file or an entry that does not parse ends the loop,
 * and the caller gets what was read so far over the defaults. Keys are stored by the peers, which
 * are only told where.
 */
#include "kept_state.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "peer_keys.hpp"
#include "test_pki.hpp"

namespace local_service {

namespace fs = std::filesystem;

void keep_keys_in(const fs::path& folder) {
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  ::chmod(folder.c_str(), 0700);
  peers::keep_test_key_in(folder / "chat-server-key.pem");
  peers::game_service::TestPki::keep_authority_in(folder);
}

KeptPorts read_ports(const fs::path& folder) {
  KeptPorts ports;
  std::ifstream in(folder / "ports");
  std::string name;
  unsigned long value = 0;
  while (in >> name >> value) {
    // Checked before the casts, which would wrap: 70000 would become port 4464. A skipped entry
    // leaves its field as it was.
    if (value == 0 || value > 65535) continue;
    if (name == "game-service") ports.game_service = static_cast<std::uint16_t>(value);
    if (name == "chat") ports.chat = static_cast<std::uint16_t>(value);
    if (name == "sign-in-page") ports.sign_in_page = static_cast<std::uint16_t>(value);
    if (name == "update-feed") ports.update_feed = static_cast<std::uint16_t>(value);
  }
  return ports;
}

void write_ports(const fs::path& folder, KeptPorts ports) {
  std::ofstream(folder / "ports", std::ios::trunc)
      << "game-service " << ports.game_service << "\nchat " << ports.chat << "\nsign-in-page " << ports.sign_in_page
      << "\nupdate-feed " << ports.update_feed << "\n";
}

// One fact a line: "group <id>" for each of the user's groups, "left-open
// <id>", "blocked <count>".
Kept read_world(const fs::path& folder) {
  Kept kept;
  std::ifstream in(folder / "world");
  std::string name;
  unsigned long value = 0;
  while (in >> name >> value) {
    // Zero passes here, unlike in read_ports; the limit covers the blocked count too.
    if (value > 0xFFFFFFFFul) continue;
    const auto id = static_cast<std::uint32_t>(value);
    if (name == "group") kept.groups.push_back(id);
    if (name == "left-open") kept.left_open = id;
    if (name == "blocked") kept.blocked = value;
  }
  return kept;
}

void write_world(const fs::path& folder, const Kept& kept) {
  std::ofstream out(folder / "world", std::ios::trunc);
  for (const std::uint32_t group : kept.groups) out << "group " << group << "\n";
  // No line when unset, so read_world then leaves the field at its default.
  if (kept.left_open) out << "left-open " << *kept.left_open << "\n";
  out << "blocked " << kept.blocked << "\n";
}

bool port_free(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Connections of the last run still in TIME_WAIT would otherwise make its port look taken.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // Binding is the whole test, and the socket is closed again, so the port is not reserved for the
  // caller.
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

}  // namespace local_service
