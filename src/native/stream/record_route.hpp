#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "error/error.hpp"

namespace native::stream {

// The routing header of one record: a 6-bit command, a slot flag and, when
// the flag is set, a 4-bit service slot.
struct RecordRoute {
  std::uint64_t body_position = 0;  // 11 with a slot, 7 without
  std::uint8_t command = 0;
  std::optional<std::uint8_t> slot;
  friend bool operator==(const RecordRoute&, const RecordRoute&) = default;
};

// Parses the header at the start of `bytes`. Example: the single byte 0x05
// gives command 5, no slot, body position 7; 0x45 alone fails with
// IncompleteFrame "need 4 bits at position 7, only 1 remain".
error::Result<RecordRoute> routing_header(std::span<const std::uint8_t> bytes);

// A slot as the traces print it: "Some(5)" or "None".
std::string slot_text(std::optional<std::uint8_t> slot);

// Whether the environment asks for a raw dump of the receive buffer before a
// record of this route is decoded (ZO2_TRACE_INVITE_BYTES for club
// invitations, ZO2_TRACE_RECORD_BYTES "slot:command" entries otherwise).
// Example: with ZO2_TRACE_RECORD_BYTES=" 5:11 , 13:54", (true, 5, 11) is
// asked for; the entry "x:5" matches only a record without a slot.
bool trace_raw_route(bool has_slot, std::uint8_t slot, std::uint8_t command);

}  // namespace native::stream
