#pragma once

// The diagnostic switches of the chat server client and the chat session,
// read from the environment once: a process's environment does not change
// under it, so reading it again for every record would only cost time. A
// switch is on when its variable is set to anything, the empty value
// included; a variable that carries a value counts as unset unless it is
// valid UTF-8.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace native::stream {

// One entry of ZO2_TRACE_RECORD_BYTES ("slot:command"); a slot that is not
// a number 0..255 (such as "x") selects records without a slot.
struct RawRouteEntry {
  std::optional<std::uint8_t> slot;
  std::uint8_t command = 0;
};

struct TraceSwitches {
  bool native_routes = false;   // ZO2_TRACE_NATIVE_ROUTES
  bool native_errors = false;   // ZO2_TRACE_NATIVE_ERRORS
  bool message_frames = false;  // ZO2_TRACE_MESSAGE_FRAMES
  bool avatars = false;         // ZO2_TRACE_AVATARS
  bool invite_bytes = false;    // ZO2_TRACE_INVITE_BYTES
  bool presence_links = false;  // ZO2_TRACE_PRESENCE_LINKS
  bool club_walk = false;       // ZO2_TRACE_CLUB_WALK
  bool whispers = false;        // ZO2_TRACE_WHISPERS
  // ZO2_TRACE_RECORD_BYTES: the entries that parse, in list order.
  std::vector<RawRouteEntry> record_bytes;
  std::optional<std::string> decode_error_min;   // ZO2_DECODE_ERROR_MIN
  std::optional<std::string> decode_error_dump;  // ZO2_DECODE_ERROR_DUMP

  // Everything from the environment as it is now.
  static TraceSwitches from_environment();
};

// The switches, read from the environment the first time they are asked
// for. Any thread.
const TraceSwitches& trace_switches();

// Reads the switches again, for tests that change the environment. No other
// thread may be tracing meanwhile.
void reload_trace_switches();

// A variable that carries a value: absent when unset or not valid UTF-8.
std::optional<std::string> env_text(const char* name);

// One line to standard error, written whole in one call.
void trace_line(std::string_view line);

// Bytes as trace lines show them: "0aff" and "[0a, ff]".
std::string hex_run(std::span<const std::uint8_t> bytes);
std::string hex_list(std::span<const std::uint8_t> bytes);

}  // namespace native::stream
