#pragma once

// How far one value of a schema type reaches in a stream that is still
// arriving (module bsn::extent). A record carries no length: its type says
// how long it is, through the counts, lengths, choices and presence bits in
// it. The scan reads only those, builds nothing, and stops where the bits
// run out, to go on from there when more have come; a record that trickles
// in is so walked once in all, and decoded once its bits are all there.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "metadata/protocol_metadata.hpp"

namespace bsn {

// Example: over a struct of a Bool and a String whose length takes 8 bits,
// the bits 1, then the length 3 (the string's bytes start at the next byte
// boundary) end the value at bit 8 + 8 + 24 = 40 when it starts at 0; with
// only 4 bytes buffered the scan waits at bit 1 for the length and its
// bytes.
class ExtentScan {
 public:
  enum class Status : std::uint8_t {
    Done,      // the value ends at end()
    NeedMore,  // the stream ends inside the value; advance again when it grew
    // The scan cannot say: the schema refuses these bits, or the value
    // nests deeper or costs more than the codec takes. Decoding says why.
    Unknown,
  };

  // A value of `type_id` from bit `start` on.
  ExtentScan(std::uint32_t type_id, std::uint64_t start);

  // Goes on over `stream`, which holds every bit seen by the calls before
  // (the same bits at the same places) and maybe more. Once Done or
  // Unknown, the answer stays.
  Status advance(const metadata::ProtocolMetadata& metadata, std::span<const std::uint8_t> stream);

  // The bit just past the value, once Done; before that, how far the scan
  // got.
  std::uint64_t end() const { return position_; }

 private:
  // A struct or an array being walked, at its nesting depth.
  struct Frame {
    std::uint32_t type_id;  // the struct, or the array's element type
    bool array;
    std::uint64_t next;  // the struct's next member, or the elements left
    unsigned depth;
  };

  Status step(const metadata::ProtocolMetadata& metadata, std::span<const std::uint8_t> stream);

  std::vector<Frame> frames_;
  std::optional<std::uint32_t> pending_;  // the value to read next
  unsigned pending_depth_ = 1;
  std::uint64_t position_;
  std::uint64_t steps_ = 0;
  Status status_ = Status::NeedMore;
};

}  // namespace bsn
