#pragma once

#include <cstdint>

#include "error/error.hpp"
#include "wire/reader.hpp"
#include "wire/writer.hpp"

namespace bgs::protocol {

// An account or game-account identifier: two fixed 64-bit halves, both
// always on the wire, so an embedded EntityId is always 18 bytes.
// Example: under field 4 it is 22 12 09 <high, 8 bytes LE> 11 <low, 8 bytes LE>.
struct EntityId {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  friend bool operator==(const EntityId&, const EntityId&) = default;
};

// A server process: label and epoch, both always on the wire.
struct ProcessId {
  std::uint32_t label = 0;
  std::uint32_t epoch = 0;
  friend bool operator==(const ProcessId&, const ProcessId&) = default;
};

void encode_fields(wire::Sizer& out, const EntityId& m);
void encode_fields(wire::Writer& out, const EntityId& m);
error::Result<void> merge_from(wire::Reader& in, EntityId& m);

void encode_fields(wire::Sizer& out, const ProcessId& m);
void encode_fields(wire::Writer& out, const ProcessId& m);
error::Result<void> merge_from(wire::Reader& in, ProcessId& m);

}  // namespace bgs::protocol
