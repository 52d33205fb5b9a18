#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "error/error.hpp"
#include "wire/writer.hpp"

namespace wire {

// How deep embedded messages and groups may nest before decoding gives up.
inline constexpr int kRecursionLimit = 100;

struct Key {
  std::uint32_t field;
  WireType type;
};

// A strict reading cursor over one encoded message. Failures are
// `Error::Decode` without context; the message decoders add the
// (message, field) entries as the failure travels outwards.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> input, int depth = 0) : input_(input), depth_(depth) {}

  bool at_end() const { return pos_ == input_.size(); }
  int depth() const { return depth_; }

  // Refuses field number 0 and the wire types 6 and 7.
  error::Result<Key> read_key();
  error::Result<std::uint64_t> read_varint();
  error::Result<std::uint32_t> read_fixed32();
  error::Result<std::uint64_t> read_fixed64();
  // The bytes of a length-delimited value (the length already read here).
  error::Result<std::span<const std::uint8_t>> read_length_delimited();
  // Skips the value of a field that the message does not know, groups
  // included.
  error::Result<void> skip(Key key);

 private:
  error::Result<void> skip_group(std::uint32_t field, int depth);

  std::span<const std::uint8_t> input_;
  std::size_t pos_ = 0;
  int depth_;
};

// The failure texts of the decoder.
error::Error decode_error(std::string description);
// Adds one (message, field) context entry to an `Error::Decode`; any other
// kind comes back unchanged. Entries go innermost first.
error::Error in_field(error::Error e, std::string_view message, std::string_view field);
// "varint", "64-bit", "length-delimited", "start-group", "end-group", "32-bit".
std::string_view wire_type_name(WireType type);

}  // namespace wire
