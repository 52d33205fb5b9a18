#pragma once

// The two bit cursors of the protocol (module bsn::bits). Bit p of a stream is
// bit p mod 8 of byte p div 8, counting from the least significant bit. An
// n-bit field is cut at byte boundaries; the first chunk holds the value's
// high-order bits, and inside a chunk lower byte bits are lower value bits.
//
// Example: writing 0xABC in 12 bits and then 0x3 in 4 bits gives AB 3C.

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "error/error.hpp"

namespace bsn {

// A read cursor over bytes it does not own. Running out of bits is always
// Error::IncompleteFrame; a failed read() leaves the cursor where it was.
class BitReader {
 public:
  // Every bit of `data` is readable.
  explicit BitReader(std::span<const std::uint8_t> data)
      : data_(data.data()), size_(data.size()), bit_length_(8 * static_cast<std::uint64_t>(data.size())) {}

  // Only the first `bit_length` bits are readable; more bits than the buffer
  // holds fail with "bit count is outside the supplied buffer".
  static error::Result<BitReader> with_bit_length(std::span<const std::uint8_t> data, std::uint64_t bit_length);

  // The next n (0..64) bits as one field. Example: over the byte 0xA5, read(1)
  // gives 1 and then read(7) gives 0x52.
  error::Result<std::uint64_t> read(unsigned n) {
    if (n - 1 < 64 && bit_length_ - position_ >= n) return read_field(n);
    return read_slow(n);
  }

  // The next n (1..64) bits when at least n remain, which the caller has
  // checked: the unchecked core of read().
  std::uint64_t read_present(unsigned n) { return read_field(n); }

  // The next `count` bits in stream order, packed from bit 0 of byte 0.
  // Example: read_raw(10) over FF FF gives FF 03.
  error::Result<std::vector<std::uint8_t>> read_raw(std::uint64_t count);

  // n bytes, after skipping to the next byte boundary when `align` is set.
  error::Result<std::vector<std::uint8_t>> read_bytes(std::uint64_t n, bool align);

  // As read_bytes, but borrows the bytes from the buffer when they lie on a
  // byte boundary; `scratch` holds them otherwise. The span is valid while
  // the buffer and `scratch` are.
  error::Result<std::span<const std::uint8_t>> read_bytes_borrowed(std::uint64_t n, bool align,
                                                                   std::vector<std::uint8_t>& scratch);

  // Moves the cursor to bit p (backwards too); p may equal the bit length.
  error::Result<void> set_position(std::uint64_t p);

  std::uint64_t position() const { return position_; }
  std::uint64_t bit_length() const { return bit_length_; }
  std::uint64_t remaining() const { return bit_length_ - position_; }
  std::span<const std::uint8_t> data() const { return {data_, size_}; }

 private:
  BitReader(const std::uint8_t* data, std::size_t size, std::uint64_t bit_length)
      : data_(data), size_(size), bit_length_(bit_length) {}

  std::uint64_t read_field(unsigned n);
  error::Result<std::uint64_t> read_slow(unsigned n);
  error::Error shortage(std::uint64_t needed) const;

  const std::uint8_t* data_;
  std::size_t size_;
  std::uint64_t bit_length_;
  std::uint64_t position_ = 0;
};

// A field of 1..64 bits that is known to be there, assembled from one
// big-endian load instead of chunk by chunk: the first chunk (the top bits of
// its first byte), the whole bytes after it, then a last partial chunk from
// the low bits of its byte.
inline std::uint64_t BitReader::read_field(unsigned n) {
  const std::uint64_t index = position_ >> 3;
  const unsigned offset = static_cast<unsigned>(position_ & 7);
  const std::uint8_t* p = data_ + index;
  const unsigned first = 8 - offset;
  std::uint64_t value;
  if (n <= first) {
    value = (static_cast<unsigned>(p[0]) >> offset) & ((1u << n) - 1);
  } else {
    const unsigned rest = n - first;
    const unsigned whole = rest >> 3;
    const unsigned last = rest & 7;
    std::uint64_t word = 0;
    const std::size_t available = size_ - index;
    if (available >= 8) {
      std::memcpy(&word, p, 8);
      word = __builtin_bswap64(word);
    } else {
      for (std::size_t i = 0; i < available; ++i) word |= std::uint64_t{p[i]} << (56 - 8 * i);
    }
    // The first byte and the whole bytes after it; the low `offset` bits of
    // the first byte were read before and are dropped from the middle.
    const std::uint64_t run = word >> (56 - 8 * whole);
    const std::uint64_t tail = whole == 0 ? 0 : run & (~std::uint64_t{0} >> (64 - 8 * whole));
    value = (((run >> (8 * whole)) >> offset) << (8 * whole)) | tail;
    if (last != 0) value = (value << last) | (p[1 + whole] & ((1u << last) - 1));
  }
  position_ += n;
  return value;
}

// A write cursor that owns its output. The byte list is always exactly
// ceil(bit length / 8) long and the unused bits of its last byte are 0.
class BitWriter {
 public:
  // The low n (0..64) bits of value as one field; the value must fit.
  // Example: write(4, 2) fails with "value 4 does not fit in 2 bits".
  error::Result<void> write(std::uint64_t value, unsigned n) {
    if (n > 64 || (n < 64 && (value >> n) != 0)) return refuse(value, n);
    append(value, n);
    return {};
  }

  // `count` bits of data in stream order (all of them when count is absent).
  error::Result<void> write_raw(std::span<const std::uint8_t> data, std::optional<std::uint64_t> count = std::nullopt);

  // The bytes, after zero padding to the next byte boundary when `align` is set.
  error::Result<void> write_bytes(std::span<const std::uint8_t> data, bool align);

  // Pads with zero bits to a byte boundary; returns how many (0..7).
  // Example: at 13 bits it adds 3 and returns 3.
  unsigned align();

  // Empties the writer and keeps its room, so that a writer used for one
  // record after another grows its buffer once, not in every record.
  // Example: after write(5, 3) and clear(), bit_length() is 0 and bytes()
  // is empty.
  void clear() {
    bytes_.clear();
    bit_length_ = 0;
  }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> take_bytes() && { return std::move(bytes_); }
  std::uint64_t bit_length() const { return bit_length_; }

 private:
  error::Result<void> refuse(std::uint64_t value, unsigned n) const;
  // Makes the byte list `size` long (new bytes 0), doubling the capacity
  // when it runs out so that a record built field by field reallocates a
  // handful of times, not once per field.
  void grow_to(std::size_t size) {
    if (size > bytes_.capacity()) bytes_.reserve(std::max<std::size_t>(size, 2 * bytes_.capacity() + 32));
    bytes_.resize(size, 0);
  }
  // A field known to fit, from its high bits: what is left of the current
  // byte (filled from its low bit up), whole bytes, then the rest in the low
  // bits of a last byte. Bytes past the old end are fresh zeros.
  void append(std::uint64_t value, unsigned n) {
    if (n == 0) return;
    const std::size_t size = static_cast<std::size_t>((bit_length_ + n + 7) / 8);
    if (size > bytes_.capacity()) grow_to(size);
    // At most nine bytes: the inline push_back beats resize's call and fill.
    while (bytes_.size() < size) bytes_.push_back(0);
    std::uint8_t* p = bytes_.data() + bit_length_ / 8;
    const unsigned offset = static_cast<unsigned>(bit_length_ & 7);
    unsigned left = n;
    bit_length_ += n;
    if (offset != 0) {
      const unsigned k = 8 - offset < left ? 8 - offset : left;
      *p++ |= static_cast<std::uint8_t>(((value >> (left - k)) & ((1u << k) - 1)) << offset);
      left -= k;
    }
    while (left >= 8) {
      left -= 8;
      *p++ = static_cast<std::uint8_t>(value >> left);
    }
    if (left > 0) *p = static_cast<std::uint8_t>(value & ((1u << left) - 1));
  }

  std::vector<std::uint8_t> bytes_;
  std::uint64_t bit_length_ = 0;
};

}  // namespace bsn
