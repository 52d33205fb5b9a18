// Writes a chat server signing key for the tests to share (PEM, mode 0600):
// valtrice_peer_key FILE. A file that holds one already is kept.

#include <cstdio>
#include <filesystem>

#include "peer_keys.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: valtrice_peer_key FILE\n");
    return 2;
  }
  peers::keep_test_key_in(std::filesystem::path(argv[1]));
  peers::test_thumbprint_modulus();
  return 0;
}
