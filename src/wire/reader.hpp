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

// What one decoded message may hold, whatever its size on the wire: an
// empty entry of a repeated field takes two bytes there and a few hundred
// decoded, so the message size limit alone lets a peer demand gigabytes and
// a minute of work. Elements are embedded messages, entries of repeated
// fields and packed values (a Game Service message holds tens); bytes are
// what they take decoded, with the bytes and texts copied into them: a
// whole message of 16 MiB (the WebSocket's limit) and its elements.
inline constexpr std::size_t kMaxDecodedElements = 10'000;
inline constexpr std::size_t kMaxDecodedBytes = 20 * 1024 * 1024;

// What the message decoded so far holds, shared by the readers of all its
// levels.
struct DecodeBudget {
  std::size_t elements = 0;
  std::size_t bytes = 0;
};

struct Key {
  std::uint32_t field;
  WireType type;
};

// A strict reading cursor over one encoded message. Failures are
// `Error::Decode` without context; the message decoders add the
// (message, field) entries as the failure travels outwards.
class Reader {
 public:
  // The reader of a whole message, with a budget of its own.
  explicit Reader(std::span<const std::uint8_t> input) : input_(input), depth_(0), budget_(&own_budget_) {}
  // A reader of a part of the message whose `budget` it draws on.
  Reader(std::span<const std::uint8_t> input, int depth, DecodeBudget& budget)
      : input_(input), depth_(depth), budget_(&budget) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool at_end() const { return pos_ == input_.size(); }
  int depth() const { return depth_; }
  DecodeBudget& budget() { return *budget_; }
  // Counts what the message holds decoded; past kMaxDecodedElements or
  // kMaxDecodedBytes it fails.
  error::Result<void> charge(std::size_t elements, std::size_t bytes);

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
  DecodeBudget own_budget_;
  DecodeBudget* budget_;
};

// The failure texts of the decoder.
error::Error decode_error(std::string description);
// Adds one (message, field) context entry to an `Error::Decode`; any other
// kind comes back unchanged. Entries go innermost first.
error::Error in_field(error::Error e, std::string_view message, std::string_view field);
// "varint", "64-bit", "length-delimited", "start-group", "end-group", "32-bit".
std::string_view wire_type_name(WireType type);

}  // namespace wire
