// The chat server address of the bootstrap: host, port and their errors.

#include <gtest/gtest.h>

#include "bgs/model/bootstrap.hpp"

namespace {

namespace bm = bgs::model;

// Builds the bootstrap directly and not through decode, so the decoder's length rules do not apply
// here. Only the address matters to these tests; the other members are filler.
bm::Zo2Bootstrap with_address(std::string address) {
  return bm::Zo2Bootstrap{std::move(address),
                          bm::SecretBytes::make(bm::SecretBuffer(64, 1)).value(),
                          1,
                          "name",
                          "mail",
                          bm::SecretBytes::make(bm::SecretBuffer(1, 2)).value()};
}

constexpr const char* kInvalidHost = "bgs protocol error: ZO2 native endpoint has an invalid host";
constexpr const char* kInvalidIpv6 = "bgs protocol error: ZO2 native endpoint has invalid IPv6 syntax";
constexpr const char* kNotNumeric = "bgs protocol error: ZO2 native endpoint port is not numeric";

TEST(Zo2BootstrapEndpoint, Table) {
  struct Case {
    const char* address;
    const char* host;  // nullptr: fails
    std::uint16_t port;
    const char* error;
  };
  // The port is read before the host is judged: ":x" and "[]:x" report the port although the host
  // is empty too. Without brackets, more than one colon makes the whole text an IPv6 address, so
  // "::1" takes the default port and "1:2:3" is an IPv6 error. White space, Unicode's included, is
  // cut from both ends but refused inside. A colon with nothing after it is an error and does not
  // mean the default port.
  const Case cases[] = {
      {"host", "host", 1119, nullptr},
      {"host:1120", "host", 1120, nullptr},
      {"  host:1120 \t", "host", 1120, nullptr},
      {"\u00A0\u3000host:1120\u2028", "host", 1120, nullptr},
      {"host:", nullptr, 0, kNotNumeric},
      {"host:abc", nullptr, 0, kNotNumeric},
      {"host:65536", nullptr, 0, kNotNumeric},
      {"host:65535", "host", 65535, nullptr},
      {"host:0", "host", 0, nullptr},
      {"host:+80", "host", 80, nullptr},
      {"host:-80", nullptr, 0, kNotNumeric},
      {":1120", nullptr, 0, kInvalidHost},
      {":x", nullptr, 0, kNotNumeric},
      {"   ", nullptr, 0, kInvalidHost},
      {"\u2003", nullptr, 0, kInvalidHost},
      {"a b:1120", nullptr, 0, kInvalidHost},
      {"a\u00A0b", nullptr, 0, kInvalidHost},
      {"10.0.0.1:1120", "10.0.0.1", 1120, nullptr},
      {"h\u00E9te", "h\u00E9te", 1119, nullptr},
      {"\xC0\xA0h\xC0\xA0", "\xC0\xA0h\xC0\xA0", 1119, nullptr},  // an overlong space is none
      {"[::1]", "::1", 1119, nullptr},
      {"[::1]:1120", "::1", 1120, nullptr},
      {"::1", "::1", 1119, nullptr},
      {"2001:db8::8:800:200c:417a", "2001:db8::8:800:200c:417a", 1119, nullptr},
      {"[::ffff:1.2.3.4]:1", "::ffff:1.2.3.4", 1, nullptr},
      {"[::1", nullptr, 0, kInvalidIpv6},
      {"[::1]x", nullptr, 0, kInvalidIpv6},
      {"[::1]:", nullptr, 0, kNotNumeric},
      {"1:2:3", nullptr, 0, kInvalidIpv6},
      {"fe80::1%eth0", nullptr, 0, kInvalidIpv6},
      {"[]", nullptr, 0, kInvalidHost},
      {"[]:1120", nullptr, 0, kInvalidHost},
      {"[]:x", nullptr, 0, kNotNumeric},
      {"[10.0.0.1]", "10.0.0.1", 1119, nullptr},
      {"[a b]", nullptr, 0, kInvalidHost},
      {"[host]:99", "host", 99, nullptr},
  };
  for (const auto& c : cases) {
    // Rows without a port expect the 1119 passed here.
    auto e = with_address(c.address).endpoint(1119);
    if (c.host) {
      ASSERT_TRUE(e) << c.address << ": " << e.error();
      EXPECT_EQ(e->host, c.host) << c.address;
      EXPECT_EQ(e->port, c.port) << c.address;
    } else {
      ASSERT_FALSE(e) << c.address;
      EXPECT_EQ(e.error().message(), c.error) << c.address;
    }
  }
}

TEST(Zo2BootstrapEndpoint, DefaultPortIsTheCallers) {
  // Uses a value other than the table's 1119, so a default fixed inside endpoint would show.
  auto e = with_address("[::1]").endpoint(7);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->port, 7);
}

TEST(ParsePort, Table) {
  // The port is an int so that -1, which no port can be, marks a refusal. One plus sign and extra
  // leading zeros are fine, so the limit is on the value and not on the number of digits. The
  // twenty nines do not fit even 64 bits and must be refused, not wrapped. Spaces are refused
  // here, since trimming happens in endpoint, and so is a digit outside ASCII.
  const std::pair<const char*, int> cases[] = {
      {"0", 0},
      {"1119", 1119},
      {"+80", 80},
      {"00080", 80},
      {"0000000000000065535", 65535},
      {"65535", 65535},
      {"", -1},
      {"+", -1},
      {"-", -1},
      {"-1", -1},
      {"65536", -1},
      {"99999999999999999999", -1},
      {"1a", -1},
      {" 1", -1},
      {"1 ", -1},
      {"++1", -1},
      {"\u0661", -1},
  };
  for (const auto& [text, port] : cases) {
    auto p = bm::parse_port(text);
    if (port >= 0) {
      ASSERT_TRUE(p) << text;
      EXPECT_EQ(*p, port) << text;
    } else {
      ASSERT_FALSE(p) << text;
      EXPECT_EQ(p.error().message(), kNotNumeric) << text;
    }
  }
}

}  // namespace
