#include "native/stream/record_route.hpp"

#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#include "bsn/bits.hpp"
#include "native/stream/environment.hpp"

namespace native::stream {

namespace {

// A decimal number 0..255 with an optional leading "+", blanks trimmed.
std::optional<unsigned> route_number(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.size() > 3) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 255) return std::nullopt;
  return value;
}

}  // namespace

error::Result<RecordRoute> routing_header(std::span<const std::uint8_t> bytes) {
  bsn::BitReader reader(bytes);
  auto command = reader.read(6);
  if (!command) return error::fail(command.error());
  auto flag = reader.read(1);
  if (!flag) return error::fail(flag.error());
  RecordRoute route;
  route.command = static_cast<std::uint8_t>(*command);
  if (*flag == 0) {
    route.body_position = 7;
    return route;
  }
  auto slot = reader.read(4);
  if (!slot) return error::fail(slot.error());
  route.slot = static_cast<std::uint8_t>(*slot);
  route.body_position = 11;
  return route;
}

std::string slot_text(std::optional<std::uint8_t> slot) {
  return slot ? fmt::format("Some({})", *slot) : std::string("None");
}

bool trace_raw_route(bool has_slot, std::uint8_t slot, std::uint8_t command) {
  if (env_switch("ZO2_TRACE_INVITE_BYTES") && has_slot && slot == 13 && command == 54) return true;
  const auto list = env_text("ZO2_TRACE_RECORD_BYTES");
  if (!list) return false;
  std::string_view rest = *list;
  while (true) {
    const auto comma = rest.find(',');
    const std::string_view entry = rest.substr(0, comma);
    const auto colon = entry.find(':');
    if (colon != std::string_view::npos) {
      const auto entry_slot = route_number(entry.substr(0, colon));
      const auto entry_command = route_number(entry.substr(colon + 1));
      if (entry_command && *entry_command == command) {
        if (entry_slot ? (has_slot && *entry_slot == slot) : !has_slot) return true;
      }
    }
    if (comma == std::string_view::npos) return false;
    rest.remove_prefix(comma + 1);
  }
}

}  // namespace native::stream
