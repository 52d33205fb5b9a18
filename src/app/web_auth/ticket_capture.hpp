#pragma once

// Finding the login ticket in the address the login page finally sends the
// browser to. Pure functions over text; no Qt, so the rule is fuzzed and
// tested on its own.

#include <optional>
#include <string_view>

#include "bgs/model/secret_bytes.hpp"
#include "bgs/model/wiping_allocator.hpp"

namespace app::web_auth {

// The longest ticket taken, in bytes.
inline constexpr std::size_t kMaxTicketBytes = 1024;

// The value of the first pair whose decoded name is exactly "ST" in an
// application/x-www-form-urlencoded text, decoded ("+" is a space, "%XY" a
// byte, a "%" not followed by two hex digits stays as it is); none when no
// pair has that name. The bytes are returned as decoded, in a buffer that
// wipes itself: they are the secret.
// Example: "a=1&ST=x%2By+z&ST=2" gives "x+y z"; "st=1" and "" give none;
// "ST" gives an empty value.
std::optional<bgs::model::SecretBuffer> ticket_from_query(std::string_view query);

// The capture rule: the ticket when `url` is an absolute http URL whose host
// is the name "localhost" (an address such as 127.0.0.1 does not count),
// whose port is written and is 0, and whose query holds an "ST" pair of 1 to
// 1024 bytes, each from 0x21 to 0x7E; none otherwise.
// Example: "http://localhost:0/?ST=ST-1" gives "ST-1";
// "https://localhost:0/?ST=a", "http://127.0.0.1:0/?ST=a",
// "http://localhost/?ST=a", "http://localhost:80/?ST=a" and
// "http://localhost:0/?ST=a+b" give none.
std::optional<bgs::model::SecretBytes> capture_ticket(std::string_view url);

// Whether `url` is an address the capture rule looks at at all: http on
// "localhost" with the written port 0, whatever its query holds.
bool is_ticket_address(std::string_view url);

}  // namespace app::web_auth
