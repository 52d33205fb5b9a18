/*
 * Parses the address text of a bootstrap into host and port. The text is trimmed of Unicode white
 * space, then its shape decides the path: a leading bracket, exactly one colon, or anything else.
 * Each path ends in the same host check, which refuses inner white space and lets a colon through
 * only in a valid IPv6 literal.
 */
#include <arpa/inet.h>
#include <unicode/utf8.h>

#include <string>

#include "bgs/model/bootstrap.hpp"
#include "error/try.hpp"

namespace bgs::model {

using error::Error;
using error::fail;
using error::Result;

namespace {

Error invalid_host() { return Error::bgs("ZO2 native endpoint has an invalid host"); }
Error invalid_ipv6() { return Error::bgs("ZO2 native endpoint has invalid IPv6 syntax"); }

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point starting at `i` and its length in bytes. A byte that does
// not start a well-formed sequence counts as one unit that is not white space.
std::pair<char32_t, std::size_t> code_point_at(std::string_view s, std::size_t i) {
  std::size_t next = i;
  UChar32 c;
  U8_NEXT(s.data(), next, s.size(), c);
  // The length is 1 even when U8_NEXT has moved further, so the loops below advance past a bad
  // byte and look at the next one afresh.
  if (c < 0) return {0xFFFD, 1};
  return {char32_t(c), next - i};
}

std::string_view trim_white_space(std::string_view s) {
  // begin at s.size() means that nothing but white space was seen yet. For "  a b " the loop ends
  // with begin 2 and end 5, giving "a b"; for blank text end stays 0 and the result is empty.
  std::size_t begin = s.size(), end = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto [c, len] = code_point_at(s, i);
    if (!is_white_space(c)) {
      if (begin == s.size()) begin = i;
      end = i + len;
    }
    i += len;
  }
  return begin < end ? s.substr(begin, end - begin) : std::string_view();
}

bool contains_white_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto [c, len] = code_point_at(s, i);
    if (is_white_space(c)) return true;
    i += len;
  }
  return false;
}

Result<Endpoint> checked(std::string_view host, std::uint16_t port) {
  if (contains_white_space(host)) return fail(invalid_host());
  if (host.find(':') != std::string_view::npos) {
    // inet_pton needs a terminated string, which a view into the address does not provide.
    const std::string text(host);
    unsigned char address[16];
    if (inet_pton(AF_INET6, text.c_str(), address) != 1) return fail(invalid_ipv6());
  }
  return Endpoint{std::string(host), port};
}

}  // namespace

Result<std::uint16_t> parse_port(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return fail(Error::bgs("ZO2 native endpoint port is not numeric"));
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fail(Error::bgs("ZO2 native endpoint port is not numeric"));
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Testing after each digit keeps value at or below 655359, so a digit string of any length
    // cannot overflow 32 bits, and leading zeros do no harm.
    if (value > 65535) return fail(Error::bgs("ZO2 native endpoint port is not numeric"));
  }
  return static_cast<std::uint16_t>(value);
}

Result<Endpoint> Zo2Bootstrap::endpoint(std::uint16_t default_port) const {
  const std::string_view t = trim_white_space(address);

  if (!t.empty() && t.front() == '[') {
    const std::size_t close = t.find(']', 1);
    if (close == std::string_view::npos) return fail(invalid_ipv6());
    const std::string_view host = t.substr(1, close - 1);
    std::uint16_t port = default_port;
    if (close + 1 < t.size()) {
      if (t[close + 1] != ':') return fail(invalid_ipv6());
      // For "[::1]:" the rest is empty and parse_port fails, so a trailing colon does not select
      // the default port.
      auto parsed = TRY(parse_port(t.substr(close + 2)));
      port = parsed;
    }
    if (host.empty()) return fail(invalid_host());
    return checked(host, port);
  }

  const std::size_t first = t.find(':');
  // With exactly one colon the text is host:port. With two or more, as in "::1", it falls through
  // and is checked as a bare IPv6 literal with the default port.
  if (first != std::string_view::npos && t.find(':', first + 1) == std::string_view::npos) {
    auto parsed = TRY(parse_port(t.substr(first + 1)));
    const std::string_view host = t.substr(0, first);
    // The port was parsed first, so ":x" reports a bad port and ":80" a bad host.
    if (host.empty()) return fail(invalid_host());
    return checked(host, parsed);
  }
  if (t.empty()) return fail(invalid_host());
  return checked(t, default_port);
}

}  // namespace bgs::model
