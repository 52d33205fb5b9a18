// The GameUtilities answer that carries the chat server's address and keys:
// the whole input is the ClientResponse body. A bootstrap that decodes keeps
// every length it promises, and its address is then split into host and port
// as the session driver does.

#include <cstdint>
#include <span>

#include "bgs/model/bootstrap.hpp"
#include "fuzz_support.hpp"

// Past the decoded-message bound: 10,000 empty attributes take 20,000 bytes.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::default_max_len(argc, argv, 64 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bootstrap = bgs::model::Zo2Bootstrap::decode(std::span<const std::uint8_t>(data, size));
  if (!bootstrap) return 0;
  FUZZ_CHECK(!bootstrap->address.empty() && bootstrap->address.size() <= 255);
  FUZZ_CHECK(bootstrap->session_key.expose().size() == 64);
  FUZZ_CHECK(!bootstrap->game_account_name.empty() && bootstrap->game_account_name.size() <= 32);
  FUZZ_CHECK(!bootstrap->account_mail.empty() && bootstrap->account_mail.size() <= 320);
  FUZZ_CHECK(!bootstrap->logon_response.expose().empty());
  (void)bootstrap->endpoint(1119);
  return 0;
}
