/*
 * Turns environment variables into one set of trace switches and supplies the helpers that format
 * and print trace output. The set is built on first use and kept in a single process-wide object,
 * which a reload overwrites in place. Plain switches test only whether a variable is present,
 * while variables that carry a value must pass a UTF-8 check before they are stored or parsed into
 * route entries.
 */
#include "native/stream/environment.hpp"

#include <cstdlib>

#include <unistd.h>

#include <fmt/format.h>

#include "metadata/utf8.hpp"

namespace native::stream {

namespace {

bool env_switch(const char* name) { return std::getenv(name) != nullptr; }

// A decimal number 0..255 with an optional leading "+", blanks trimmed.
// Example: " +13 " gives 13; "x" and "256" give none.
std::optional<std::uint8_t> route_number(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // A lone "+" is empty by now. At most three digits keep the value at 999 or below, so the sum
  // cannot overflow; the limit also refuses "0013", leading zeros included.
  if (text.empty() || text.size() > 3) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

// "5:11, x:3" gives {5, 11} and {none, 3}; entries without a colon or
// whose command is not a number are dropped.
std::vector<RawRouteEntry> route_entries(std::string_view list) {
  std::vector<RawRouteEntry> entries;
  while (true) {
    const auto comma = list.find(',');
    const std::string_view entry = list.substr(0, comma);
    // The split is at the first colon, so "1:2:3" leaves "2:3" as the command and is dropped. A
    // slot that fails to parse, "300" as much as "x", is stored as none and selects records
    // without a slot.
    if (const auto colon = entry.find(':'); colon != std::string_view::npos) {
      if (const auto command = route_number(entry.substr(colon + 1))) {
        entries.push_back(RawRouteEntry{route_number(entry.substr(0, colon)), *command});
      }
    }
    // With no comma left, the entry was the rest of the list. An empty list also takes one pass
    // and gives no entries.
    if (comma == std::string_view::npos) return entries;
    list.remove_prefix(comma + 1);
  }
}

// The local static is initialised once even when several threads arrive together. A reload assigns
// to the same object, so references handed out earlier stay valid and show the new values.
TraceSwitches& current() {
  static TraceSwitches switches = TraceSwitches::from_environment();
  return switches;
}

}  // namespace

TraceSwitches TraceSwitches::from_environment() {
  TraceSwitches s;
  s.native_routes = env_switch("ZO2_TRACE_NATIVE_ROUTES");
  s.native_errors = env_switch("ZO2_TRACE_NATIVE_ERRORS");
  s.message_frames = env_switch("ZO2_TRACE_MESSAGE_FRAMES");
  s.avatars = env_switch("ZO2_TRACE_AVATARS");
  s.invite_bytes = env_switch("ZO2_TRACE_INVITE_BYTES");
  s.presence_links = env_switch("ZO2_TRACE_PRESENCE_LINKS");
  s.club_walk = env_switch("ZO2_TRACE_CLUB_WALK");
  s.whispers = env_switch("ZO2_TRACE_WHISPERS");
  if (const auto list = env_text("ZO2_TRACE_RECORD_BYTES")) s.record_bytes = route_entries(*list);
  s.decode_error_min = env_text("ZO2_DECODE_ERROR_MIN");
  s.decode_error_dump = env_text("ZO2_DECODE_ERROR_DUMP");
  return s;
}

const TraceSwitches& trace_switches() { return current(); }

void reload_trace_switches() { current() = TraceSwitches::from_environment(); }

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  if (!metadata::utf8::is_valid(std::string_view(text))) return std::nullopt;
  return text;
}

void trace_line(std::string_view line) {
  std::size_t written = 0;
  while (written < line.size()) {
    // A short write resumes at the first unsent byte; an error or a zero result drops the rest of
    // the line.
    const ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

std::string hex_run(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

std::string hex_list(std::span<const std::uint8_t> bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) out += fmt::format("{}{:02x}", i == 0 ? "" : ", ", bytes[i]);
  return out + "]";
}

}  // namespace native::stream
