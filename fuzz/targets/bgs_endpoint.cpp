// The chat server address from the bootstrap, split into host and port: the
// first two input bytes are the default port, the rest the address text.
// An endpoint that comes out has a host the connector can use: not empty, no
// white space, and an IPv6 literal only where inet_pton accepts it.

#include <arpa/inet.h>

#include <cstdint>
#include <string>

#include "bgs/model/bootstrap.hpp"
#include "fuzz_support.hpp"

// An address: a host name of at most 253 bytes, a port, and room for
// whatever else a bootstrap may put around them.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::default_max_len(argc, argv, 4 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto default_port = static_cast<std::uint16_t>((data[0] << 8) | data[1]);
  const std::string text(fuzz::as_text({data + 2, size - 2}));

  (void)bgs::model::parse_port(text);

  bgs::model::Zo2Bootstrap bootstrap{text, bgs::model::SecretBytes::make({1}).value(), 0, "a",
                                     "b",  bgs::model::SecretBytes::make({1}).value()};
  auto endpoint = bootstrap.endpoint(default_port);
  if (!endpoint) return 0;
  FUZZ_CHECK(!endpoint->host.empty());
  FUZZ_CHECK(endpoint->host.find_first_of(" \t\r\n") == std::string::npos);
  if (endpoint->host.find(':') != std::string::npos) {
    unsigned char address[16];
    FUZZ_CHECK(inet_pton(AF_INET6, endpoint->host.c_str(), address) == 1);
  }
  return 0;
}
