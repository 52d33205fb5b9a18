/*
 * Puts the basic encodings at pos_ and advances it; the buffer never grows, so its size must be
 * counted beforehand.
 */
#include "wire/writer.hpp"

#include <bit>
#include <cassert>
#include <cstring>

namespace wire {

void Writer::raw_varint(std::uint64_t value) {
  // Seven bits per byte, lowest first, with the top bit marking that more follow: 300 becomes AC
  // 02.
  while (value >= 0x80) {
    out_[pos_++] = static_cast<std::uint8_t>(value | 0x80);
    value >>= 7;
  }
  out_[pos_++] = static_cast<std::uint8_t>(value);
}

void Writer::raw(std::span<const std::uint8_t> data) {
  assert(data.size() <= out_.size() - pos_);
  // An empty span may hold a null pointer, which memcpy must not get.
  if (!data.empty()) std::memcpy(out_.data() + pos_, data.data(), data.size());
  pos_ += data.size();
}

void Writer::fixed32(std::uint32_t field, std::uint32_t value) {
  key(field, WireType::Fixed32);
  // Shifting gives little-endian order on any host.
  for (int i = 0; i < 4; ++i) out_[pos_++] = static_cast<std::uint8_t>(value >> (8 * i));
}

void Writer::fixed64(std::uint32_t field, std::uint64_t value) {
  key(field, WireType::Fixed64);
  for (int i = 0; i < 8; ++i) out_[pos_++] = static_cast<std::uint8_t>(value >> (8 * i));
}

void Writer::double_value(std::uint32_t field, double value) { fixed64(field, std::bit_cast<std::uint64_t>(value)); }

}  // namespace wire
