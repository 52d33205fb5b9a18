#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace wire {

// The Protocol Buffers wire types.
enum class WireType : std::uint8_t {
  Varint = 0,
  Fixed64 = 1,
  LengthDelimited = 2,
  StartGroup = 3,
  EndGroup = 4,
  Fixed32 = 5,
};

// Bytes of a base-128 varint. Example: varint_size(300) == 2.
constexpr std::size_t varint_size(std::uint64_t value) {
  std::size_t n = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++n;
  }
  return n;
}

// Bytes of a field key. Example: key_size(16) == 2 (the key 82 01).
constexpr std::size_t key_size(std::uint32_t field) { return varint_size(static_cast<std::uint64_t>(field) << 3); }

// Every message has one `encode_fields(Sink&, const M&)` per sink, written
// once as a template over the two sinks below: `Sizer` adds up the encoded
// length, `Writer` writes the bytes. Fields go out in the order the message
// function calls them, which is ascending field number. The overloads taking
// an optional write nothing when it is empty.

class Sizer {
 public:
  std::size_t size() const { return size_; }

  void varint(std::uint32_t field, std::uint64_t value) { size_ += key_size(field) + varint_size(value); }
  void boolean(std::uint32_t field, bool) { size_ += key_size(field) + 1; }
  // Negative values take ten bytes, as the wire format sign-extends them.
  void int64(std::uint32_t field, std::int64_t value) { varint(field, static_cast<std::uint64_t>(value)); }
  void fixed32(std::uint32_t field, std::uint32_t) { size_ += key_size(field) + 4; }
  void fixed64(std::uint32_t field, std::uint64_t) { size_ += key_size(field) + 8; }
  void double_value(std::uint32_t field, double) { size_ += key_size(field) + 8; }
  void bytes(std::uint32_t field, std::span<const std::uint8_t> data) { length(field, data.size()); }
  void string(std::uint32_t field, std::string_view text) { length(field, text.size()); }
  template <class M>
  void message(std::uint32_t field, const M& m) {
    Sizer inner;
    encode_fields(inner, m);
    length(field, inner.size());
  }

 private:
  void length(std::uint32_t field, std::size_t n) { size_ += key_size(field) + varint_size(n) + n; }
  std::size_t size_ = 0;
};

class Writer {
 public:
  // Writes into `out`, which the caller sized with a `Sizer` beforehand.
  explicit Writer(std::span<std::uint8_t> out) : out_(out) {}
  std::size_t position() const { return pos_; }

  void raw_varint(std::uint64_t value);
  void raw(std::span<const std::uint8_t> data);
  void key(std::uint32_t field, WireType type) {
    raw_varint((static_cast<std::uint64_t>(field) << 3) | static_cast<std::uint8_t>(type));
  }

  void varint(std::uint32_t field, std::uint64_t value) {
    key(field, WireType::Varint);
    raw_varint(value);
  }
  void boolean(std::uint32_t field, bool value) { varint(field, value ? 1 : 0); }
  void int64(std::uint32_t field, std::int64_t value) { varint(field, static_cast<std::uint64_t>(value)); }
  void fixed32(std::uint32_t field, std::uint32_t value);
  void fixed64(std::uint32_t field, std::uint64_t value);
  void double_value(std::uint32_t field, double value);
  void bytes(std::uint32_t field, std::span<const std::uint8_t> data) {
    key(field, WireType::LengthDelimited);
    raw_varint(data.size());
    raw(data);
  }
  void string(std::uint32_t field, std::string_view text) {
    bytes(field, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  template <class M>
  void message(std::uint32_t field, const M& m) {
    Sizer inner;
    encode_fields(inner, m);
    key(field, WireType::LengthDelimited);
    raw_varint(inner.size());
    encode_fields(*this, m);
  }

 private:
  std::span<std::uint8_t> out_;
  std::size_t pos_ = 0;
};

// Optional fields: written only when present.
template <class Sink, class T>
void optional_varint(Sink& s, std::uint32_t field, const std::optional<T>& v) {
  if (v) s.varint(field, static_cast<std::uint64_t>(*v));
}
template <class Sink>
void optional_bool(Sink& s, std::uint32_t field, const std::optional<bool>& v) {
  if (v) s.boolean(field, *v);
}
template <class Sink, class T>
void optional_message(Sink& s, std::uint32_t field, const std::optional<T>& v) {
  if (v) s.message(field, *v);
}

// Encodes `m` into a new buffer of exactly its encoded length.
// Example: a ProcessId {label 1, epoch 2} gives 08 01 10 02.
template <class Buffer, class M>
Buffer encode(const M& m) {
  Sizer sizer;
  encode_fields(sizer, m);
  Buffer out(sizer.size());
  Writer writer(std::span<std::uint8_t>(out.data(), out.size()));
  encode_fields(writer, m);
  return out;
}

}  // namespace wire
