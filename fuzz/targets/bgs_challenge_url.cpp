// The address of a web login challenge: the whole input is the payload of a
// "web_auth_url" challenge, checked against the account host. An address
// that passes is an https URL on a subdomain of the account host, and
// checking what it returns gives the same address again.

#include <cstdint>
#include <string_view>
#include <vector>

#include "bgs/model/challenge_url.hpp"
#include "fuzz_support.hpp"

namespace {

constexpr std::string_view kAccountHost = "login.example.test";

bgs::protocol::authentication::v1::ChallengeExternalRequest challenge(std::vector<std::uint8_t> payload) {
  bgs::protocol::authentication::v1::ChallengeExternalRequest request;
  request.payload_type = "web_auth_url";
  request.payload = std::move(payload);
  return request;
}

}  // namespace

// An address as long as a Game Service message field may carry it, far past
// any a login page uses.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::default_max_len(argc, argv, 64 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto address = bgs::model::challenge_url(challenge({data, data + size}), kAccountHost);
  if (!address) return 0;
  FUZZ_CHECK(address->url.starts_with("https://"));
  FUZZ_CHECK(address->host.size() > kAccountHost.size());
  FUZZ_CHECK(address->host.ends_with(kAccountHost));
  FUZZ_CHECK(address->host[address->host.size() - kAccountHost.size() - 1] == '.');
  for (char c : address->host) {
    FUZZ_CHECK((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-');
  }

  auto again = bgs::model::challenge_url(challenge({address->url.begin(), address->url.end()}), kAccountHost);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *address);
  return 0;
}
