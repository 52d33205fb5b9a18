/*
 * Splits the routing bits off the front of a record and decides whether the trace switches ask for
 * its raw bytes. Parsing also reports the bit at which the body starts, since that depends on the
 * slot flag.
 */
#include "error/try.hpp"
#include "native/stream/record_route.hpp"

#include <string_view>

#include <fmt/format.h>

#include "bsn/bits.hpp"
#include "native/stream/environment.hpp"
#include "native/stream/routes.hpp"

namespace native::stream {

error::Result<RecordRoute> routing_header(std::span<const std::uint8_t> bytes) {
  bsn::BitReader reader(bytes);
  auto command = TRY(reader.read(6));
  auto flag = TRY(reader.read(1));
  RecordRoute route;
  route.command = static_cast<std::uint8_t>(command);
  // Without the flag no slot bits follow, so the body starts at 6 + 1 = 7; with it, four more bits
  // make 11.
  if (flag == 0) {
    route.body_position = 7;
    return route;
  }
  auto slot = TRY(reader.read(4));
  route.slot = static_cast<std::uint8_t>(slot);
  route.body_position = 11;
  return route;
}

std::string slot_text(std::optional<std::uint8_t> slot) {
  return slot ? fmt::format("Some({})", *slot) : std::string("None");
}

bool trace_raw_route(bool has_slot, std::uint8_t slot, std::uint8_t command) {
  const TraceSwitches& trace = trace_switches();
  if (trace.invite_bytes && has_slot && slot == routes::kClubInvite.slot && command == routes::kClubInvite.command) {
    return true;
  }
  for (const RawRouteEntry& entry : trace.record_bytes) {
    if (entry.command != command) continue;
    // An entry without a slot must not match slot 0: "x:5" passes over slot 0, command 5.
    if (entry.slot ? (has_slot && *entry.slot == slot) : !has_slot) return true;
  }
  return false;
}

}  // namespace native::stream
