#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bgs/model/secret_bytes.hpp"
#include "bgs/model/variant_value.hpp"
#include "error/error.hpp"

namespace bgs::model {

// Host and port of the chat server.
struct Endpoint {
  std::string host;
  std::uint16_t port = 0;
  friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

// What the GameUtilities answer yields for the chat server connection. It
// has no text form; releasing it wipes both secrets.
struct Zo2Bootstrap {
  std::string address;      // 1 to 255 bytes
  SecretBytes session_key;  // exactly 64 bytes
  std::uint8_t account_region = 0;
  std::string game_account_name;  // 1 to 32 bytes
  std::string account_mail;       // 1 to 320 bytes
  SecretBytes logon_response;     // at least 1 byte

  // Network thread only. Reads the six recognised attributes of a
  // `ClientResponse` body (other names are ignored unexamined) and checks
  // their kinds and lengths.
  static error::Result<Zo2Bootstrap> decode(std::span<const std::uint8_t> body);

  // Splits `address` into host and port; forms "host", "host:port",
  // "[v6]", "[v6]:port" and a bare IPv6 literal (default port).
  // Example: " [::1]:1120 " gives {"::1", 1120}; "host" with 1119 gives
  // {"host", 1119}; "1:2:3" fails with "ZO2 native endpoint has invalid IPv6 syntax".
  error::Result<Endpoint> endpoint(std::uint16_t default_port) const;
};

// A port number: optional "+", one or more ASCII digits, 0 to 65535.
// Example: "+0080" gives 80; "", "+", "-1", "1a" and "65536" fail with
// "ZO2 native endpoint port is not numeric".
error::Result<std::uint16_t> parse_port(std::string_view text);

// The text of a String value, or the error for a missing or mistyped slot.
// Example: a Blob of 3 bytes named "address" fails with
// "GameUtilities attribute address is Blob { length: 3 }, expected string".
error::Result<std::string> attribute_string(std::optional<VariantValue> slot, std::string_view name);
// The bytes of a Blob value; the same errors with "expected blob".
error::Result<SecretBuffer> attribute_blob(std::optional<VariantValue> slot, std::string_view name);

// "ZO2 account region is outside byte range".
error::Error region_out_of_range();

}  // namespace bgs::model
