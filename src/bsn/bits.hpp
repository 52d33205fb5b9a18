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

// A write cursor that owns its output. bytes() is always exactly
// ceil(bit length / 8) long and the unused bits of its last byte are 0.
// One thread's: bytes() trims the room kept past the end (see `bytes_`).
class BitWriter {
 public:
  // The low n (0..64) bits of value as one field; the value must fit.
  // Example: write(4, 2) fails with "value 4 does not fit in 2 bits".
  error::Result<void> write(std::uint64_t value, unsigned n) {
    if (n > 64 || (n < 64 && (value >> n) != 0)) return refuse(value, n);
    append(value, n);
    return {};
  }

  // A field of n (0..64) bits whose value fits, which the caller has
  // checked: the unchecked core of write().
  void write_present(std::uint64_t value, unsigned n) { append(value, n); }

  // `count` bits of data in stream order (all of them when count is absent).
  error::Result<void> write_raw(std::span<const std::uint8_t> data, std::optional<std::uint64_t> count = std::nullopt);

  // The bytes, after zero padding to the next byte boundary when `align` is set.
  error::Result<void> write_bytes(std::span<const std::uint8_t> data, bool align) {
    if (align) this->align();
    if ((bit_length_ & 7) != 0) return write_raw(data);
    append_whole(data);
    return {};
  }

  // Pads with zero bits to a byte boundary; returns how many (0..7).
  // Example: at 13 bits it adds 3 and returns 3.
  unsigned align() {
    const unsigned pad = static_cast<unsigned>((8 - (bit_length_ & 7)) & 7);
    bit_length_ += pad;  // the padding bits of the last byte are already 0
    return pad;
  }

  // Empties the writer and keeps its room, so that a writer used for one
  // record after another grows its buffer once, not in every record.
  // Example: after write(5, 3) and clear(), bit_length() is 0 and bytes()
  // is empty.
  void clear() {
    const std::size_t used = std::min<std::size_t>(byte_length(), bytes_.size());
    if (used != 0) std::memset(bytes_.data(), 0, used);
    bit_length_ = 0;
  }

  const std::vector<std::uint8_t>& bytes() const {
    trim();
    return bytes_;
  }
  std::vector<std::uint8_t> take_bytes() && {
    trim();
    return std::move(bytes_);
  }
  std::uint64_t bit_length() const { return bit_length_; }

 private:
  // A field may store a whole word one byte past the byte it starts in.
  static constexpr std::size_t kFieldRoom = 9;

  std::size_t byte_length() const { return static_cast<std::size_t>((bit_length_ + 7) / 8); }
  // Room past the written bytes is dropped before the bytes are shown; the
  // next write makes it again.
  void trim() const {
    if (bytes_.size() > byte_length()) bytes_.resize(byte_length());
  }
  error::Result<void> refuse(std::uint64_t value, unsigned n) const;
  // At least `size` bytes of room, new ones 0, doubling so that a record
  // built field by field grows a handful of times.
  [[gnu::noinline]] void make_room(std::size_t size);
  void append_whole(std::span<const std::uint8_t> data) {
    const std::size_t at = static_cast<std::size_t>(bit_length_ / 8);
    if (at + data.size() > bytes_.size()) make_room(at + data.size());
    if (!data.empty()) std::memcpy(bytes_.data() + at, data.data(), data.size());
    bit_length_ += 8 * static_cast<std::uint64_t>(data.size());
  }
  // A field known to fit, stored at most two stores: what is left of the
  // current byte takes the field's high bits (from the byte's low free bit
  // up); the rest goes out as one big-endian word of its whole bytes, with
  // its last few bits in the low bits of one more byte. Every byte past the
  // current one is still 0, so the word is stored, not merged.
  // Example: at bit 3, a 7-bit field takes its high 5 bits into bits 3..7
  // of byte 0 and its low 2 bits into bits 0..1 of byte 1.
  void append(std::uint64_t value, unsigned n) {
    const std::size_t index = static_cast<std::size_t>(bit_length_ >> 3);
    if (index + kFieldRoom > bytes_.size()) make_room(index + kFieldRoom);
    std::uint8_t* p = bytes_.data() + index;
    const unsigned offset = static_cast<unsigned>(bit_length_ & 7);
    const unsigned first = 8 - offset;
    bit_length_ += n;
    if (n <= first) {
      *p |= static_cast<std::uint8_t>(value << offset);
      return;
    }
    const unsigned rest = n - first;  // 1..63
    *p |= static_cast<std::uint8_t>((value >> rest) << offset);
    const std::uint64_t tail = value & ((std::uint64_t{1} << rest) - 1);
    const unsigned last = rest & 7;
    const std::uint64_t word = last == 0 ? tail : ((tail >> last) << 8) | (tail & ((1u << last) - 1));
    const unsigned count = (rest >> 3) + (last != 0 ? 1 : 0);  // 1..8 bytes
    const std::uint64_t stored = __builtin_bswap64(word << (64 - 8 * count));
    std::memcpy(p + 1, &stored, 8);
  }

  // The written bytes, then room: zeros the next fields are stored into
  // whole. mutable, as bytes() trims the room before it shows them.
  mutable std::vector<std::uint8_t> bytes_;
  std::uint64_t bit_length_ = 0;
};

}  // namespace bsn
