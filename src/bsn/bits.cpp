#include "bsn/bits.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "error/try.hpp"

namespace bsn {

using error::Error;
using error::fail;

namespace {

constexpr const char* kTooWide = "integer fields wider than 64 bits are unsupported";

}  // namespace

error::Result<BitReader> BitReader::with_bit_length(std::span<const std::uint8_t> data, std::uint64_t bit_length) {
  if (bit_length > 8 * static_cast<std::uint64_t>(data.size())) {
    return fail(Error::bsn("bit count is outside the supplied buffer"));
  }
  return BitReader(data.data(), data.size(), bit_length);
}

Error BitReader::shortage(std::uint64_t needed) const {
  return Error::incomplete_frame(
      fmt::format("need {} bits at position {}, only {} remain", needed, position_, bit_length_ - position_));
}

error::Result<std::uint64_t> BitReader::read_slow(unsigned n) {
  if (n > 64) return fail(Error::bsn(kTooWide));
  if (n == 0) return 0;
  return fail(shortage(n));
}

error::Result<std::vector<std::uint8_t>> BitReader::read_raw(std::uint64_t count) {
  // Reading bit by bit would consume every remaining bit and then fail on
  // the next one; do that at once, before anything is allocated from a count
  // that may have come off the wire.
  if (count > remaining()) {
    position_ = bit_length_;
    return fail(shortage(1));
  }
  // An empty result has no buffer to copy into (memcpy into null is
  // undefined even for zero bytes).
  if (count == 0) return std::vector<std::uint8_t>{};
  std::vector<std::uint8_t> out((count + 7) / 8, 0);
  const std::uint64_t start = position_;
  if ((start & 7) == 0) {
    std::memcpy(out.data(), data_ + start / 8, out.size());
  } else {
    // Each output byte is the eight stream bits from its position on: the
    // top of one input byte and the bottom of the next.
    const unsigned shift = static_cast<unsigned>(start & 7);
    const std::uint64_t first = start / 8;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const unsigned lo = data_[first + i] >> shift;
      const unsigned hi = first + i + 1 < size_ ? data_[first + i + 1] << (8 - shift) : 0;
      out[i] = static_cast<std::uint8_t>(lo | hi);
    }
  }
  if (count % 8 != 0) out.back() &= static_cast<std::uint8_t>((1u << (count % 8)) - 1);
  position_ = start + count;
  return out;
}

error::Result<std::span<const std::uint8_t>> BitReader::read_bytes_borrowed(std::uint64_t n, bool align,
                                                                            std::vector<std::uint8_t>& scratch) {
  if (align) {
    const unsigned skip = static_cast<unsigned>((8 - (position_ & 7)) & 7);
    TRY(read(skip));
  }
  if ((position_ & 7) != 0) {
    // 8n may not fit in 64 bits; such a run is longer than any buffer.
    if (n > remaining() / 8) {
      position_ = bit_length_;
      return fail(shortage(1));
    }
    auto raw = TRY(read_raw(8 * n));
    scratch = std::move(raw);
    return std::span<const std::uint8_t>(scratch);
  }
  const std::uint64_t first = position_ / 8;
  if (n > UINT64_MAX - first) return fail(Error::bsn("byte count overflows"));
  const std::uint64_t end = first + n;
  if (end > bit_length_ / 8) {
    const auto needed = static_cast<unsigned __int128>(n) * 8;
    return fail(Error::incomplete_frame(fmt::format("need {} bits at position {}, only {} remain",
                                                    error::int128_to_string(static_cast<error::Int128>(needed)),
                                                    position_, remaining())));
  }
  position_ = 8 * end;
  return std::span<const std::uint8_t>(data_ + first, n);
}

error::Result<std::vector<std::uint8_t>> BitReader::read_bytes(std::uint64_t n, bool align) {
  std::vector<std::uint8_t> scratch;
  auto bytes = TRY(read_bytes_borrowed(n, align, scratch));
  if (bytes.data() == scratch.data()) return scratch;
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

error::Result<void> BitReader::set_position(std::uint64_t p) {
  if (p > bit_length_) return fail(Error::bsn("bit position is outside the supplied buffer"));
  position_ = p;
  return {};
}

error::Result<void> BitWriter::refuse(std::uint64_t value, unsigned n) const {
  if (n > 64) return fail(Error::bsn(kTooWide));
  return fail(Error::bsn(fmt::format("value {} does not fit in {} bits", value, n)));
}

void BitWriter::make_room(std::size_t size) { bytes_.resize(std::max({size, 2 * bytes_.size(), std::size_t{64}}), 0); }

error::Result<void> BitWriter::write_raw(std::span<const std::uint8_t> data, std::optional<std::uint64_t> count) {
  const std::uint64_t available = 8 * static_cast<std::uint64_t>(data.size());
  const std::uint64_t bits = count.value_or(available);
  if (bits > available) return fail(Error::bsn("bit count is outside the supplied buffer"));
  const auto end = static_cast<std::size_t>((bit_length_ + bits + 7) / 8);
  if (end > bytes_.size()) make_room(end);
  const unsigned shift = static_cast<unsigned>(bit_length_ & 7);
  const std::uint64_t first = bit_length_ / 8;
  const std::uint64_t whole = bits / 8;
  if (whole == 0) {
    // Nothing whole to copy, and an empty writer has no buffer to copy into.
  } else if (shift == 0) {
    std::memcpy(bytes_.data() + first, data.data(), whole);
  } else {
    for (std::uint64_t i = 0; i < whole; ++i) {
      bytes_[first + i] |= static_cast<std::uint8_t>(data[i] << shift);
      bytes_[first + i + 1] |= static_cast<std::uint8_t>(data[i] >> (8 - shift));
    }
  }
  bit_length_ += 8 * whole;
  // The bits of a last partial byte one at a time.
  for (std::uint64_t i = 8 * whole; i < bits; ++i) {
    if ((data[i / 8] >> (i % 8)) & 1) bytes_[bit_length_ / 8] |= static_cast<std::uint8_t>(1u << (bit_length_ % 8));
    ++bit_length_;
  }
  return {};
}

}  // namespace bsn
