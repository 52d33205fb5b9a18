#pragma once

// Schema-driven encoding and decoding of protocol values (module bsn::codec).
// The codec holds no state: every operation takes the metadata and a cursor,
// and reads the type's structure from the metadata at every level.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bsn/bits.hpp"
#include "bsn/value.hpp"
#include "error/error.hpp"
#include "metadata/protocol_metadata.hpp"

namespace bsn {

using metadata::IntegerRange;
using metadata::ProtocolMetadata;
using metadata::TypeShape;

// A type that contains itself (directly, through an alias chain or through an
// optional member) would otherwise let metadata or a peer's data recurse
// until the stack overflows.
inline constexpr unsigned kMaxNesting = 256;

// An array whose element type reads no bits costs nothing on the wire per
// element, so its count is the only bound on the work a peer can demand.
// The same number bounds the values that read no bits in one decoded value
// as a whole, which nesting would otherwise multiply.
inline constexpr std::uint64_t kMaxZeroBitElements = 1'000'000;

class BsnCodec {
 public:
  struct Decoded {
    BsnValue value;
    std::uint64_t bits = 0;  // how many bits the value took
  };

  // One value of the type, read from the cursor, which ends up just past it.
  static error::Result<BsnValue> decode_from(const ProtocolMetadata& metadata, BitReader& reader,
                                             std::uint32_t type_id);

  // One value read from `bytes` at bit `start`; without a bit length every
  // bit of the buffer is readable.
  static error::Result<Decoded> decode(const ProtocolMetadata& metadata, std::uint32_t type_id,
                                       std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> bit_length,
                                       std::uint64_t start);

  // The shape's range, or "{kind} schema has no numeric range".
  static error::Result<IntegerRange> numeric_range(const TypeShape& shape);

  // min + the stored bits; a fixed range reads nothing.
  // Example: range bits 3, min -2, max 4 reads the bits 101 as 3.
  static error::Result<Int128> read_ranged_integer(BitReader& reader, const IntegerRange& range);
  static error::Result<std::uint64_t> read_ranged_length(BitReader& reader, const IntegerRange& range);

  // "field {member} of {struct name} (#{struct id})" joined onto a Bsn error.
  static error::Error field_context(const ProtocolMetadata& metadata, std::string_view member,
                                    std::uint32_t struct_type, error::Error error);
  static error::Error with_bsn_context(error::Error error, std::string_view context);

  // The type's name, or "unnamed" when it has none or cannot be read.
  static std::string type_name(const ProtocolMetadata& metadata, std::uint32_t type_id);

  // A String's byte count is stored under its range widened by two bits, with
  // four times the maximum. Example: bits 5, min 0, max 10 becomes bits 7,
  // min 0, max 40.
  static IntegerRange string_range(const IntegerRange& range);

  // The value written as the type; on failure the writer keeps what was
  // appended before it.
  static error::Result<void> encode_into(const ProtocolMetadata& metadata, BitWriter& writer, std::uint32_t type_id,
                                         const BsnValue& value);

  // value - min in the range's bits; a fixed range writes nothing.
  // Example: 300 under bits 8, min 0, max 255 fails with
  // "value 300 is outside BSN range [0, 255]".
  static error::Result<void> write_ranged_integer(BitWriter& writer, const IntegerRange& range, Int128 value);

  // Members matched by declared index; a later field replaces an earlier one
  // of the same index and a missing member takes its type's default.
  static error::Result<void> encode_struct(const ProtocolMetadata& metadata, BitWriter& writer, const TypeShape& shape,
                                           const BsnStruct& value);

  // The value a struct member that the value omits is written as.
  static error::Result<BsnValue> encode_default(const ProtocolMetadata& metadata, std::uint32_t type_id);
};

}  // namespace bsn
