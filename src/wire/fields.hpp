#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "error/try.hpp"
#include "wire/reader.hpp"

namespace wire {

// One received field of a message, read with the wire type its number
// demands. Every failure carries (message, field) as its context entry.
// A destination may be a plain value (a field that is always present) or an
// optional (a field held only when present); a later occurrence replaces an
// earlier one, except that embedded messages merge, as the wire format says.
//
// Numbers follow the wire format's casts: a uint32 field keeps the low 32
// bits of its varint, a bool is any non-zero varint.
class FieldReader {
 public:
  FieldReader(Reader& reader, Key key, std::string_view message) : reader_(reader), key_(key), message_(message) {}

  std::uint32_t number() const { return key_.field; }

  template <class D>
  error::Result<void> uint32(std::string_view name, D& dest) {
    auto v = TRY(varint(name));
    dest = static_cast<std::uint32_t>(v);
    return {};
  }
  template <class D>
  error::Result<void> uint64(std::string_view name, D& dest) {
    auto v = TRY(varint(name));
    dest = v;
    return {};
  }
  template <class D>
  error::Result<void> int64(std::string_view name, D& dest) {
    auto v = TRY(varint(name));
    dest = static_cast<std::int64_t>(v);
    return {};
  }
  template <class D>
  error::Result<void> boolean(std::string_view name, D& dest) {
    auto v = TRY(varint(name));
    dest = v != 0;
    return {};
  }
  template <class D>
  error::Result<void> fixed32(std::string_view name, D& dest) {
    TRY(expect(name, WireType::Fixed32));
    auto v = reader_.read_fixed32();
    if (!v) return error::fail(context(v.error(), name));
    dest = *v;
    return {};
  }
  template <class D>
  error::Result<void> fixed64(std::string_view name, D& dest) {
    auto v = TRY(fixed64_bits(name));
    dest = v;
    return {};
  }
  template <class D>
  error::Result<void> double_value(std::string_view name, D& dest) {
    auto v = TRY(fixed64_bits(name));
    dest = std::bit_cast<double>(v);
    return {};
  }
  // Text must be valid UTF-8.
  template <class D>
  error::Result<void> string(std::string_view name, D& dest) {
    auto data = TRY(text(name));
    TRY(charge(name, 0, data.size()));
    assign(dest, data);
    return {};
  }
  template <class D>
  error::Result<void> bytes(std::string_view name, D& dest) {
    auto data = TRY(length_delimited(name));
    TRY(charge(name, 0, data.size()));
    assign(dest, data);
    return {};
  }
  template <class M>
  error::Result<void> message(std::string_view name, M& dest) {
    return nested(name, dest);
  }
  template <class M>
  error::Result<void> message(std::string_view name, std::optional<M>& dest) {
    if (!dest) dest.emplace();
    return nested(name, *dest);
  }
  template <class M>
  error::Result<void> repeated_message(std::string_view name, std::vector<M>& dest) {
    TRY(charge(name, 0, sizeof(M)));
    dest.emplace_back();
    return nested(name, dest.back());
  }
  error::Result<void> repeated_string(std::string_view name, std::vector<std::string>& dest);
  // Accepts one element per occurrence or a packed run.
  error::Result<void> repeated_uint32(std::string_view name, std::vector<std::uint32_t>& dest);

  // A field the message does not know.
  error::Result<void> skip() { return reader_.skip(key_); }

 private:
  error::Error context(error::Error e, std::string_view name) const { return in_field(std::move(e), message_, name); }
  error::Result<void> expect(std::string_view name, WireType type) const;
  error::Result<std::uint64_t> varint(std::string_view name);
  error::Result<std::uint64_t> fixed64_bits(std::string_view name);
  error::Result<std::span<const std::uint8_t>> length_delimited(std::string_view name);
  error::Result<std::span<const std::uint8_t>> text(std::string_view name);
  error::Result<void> charge(std::string_view name, std::size_t elements, std::size_t bytes);

  template <class C>
  static void assign(C& dest, std::span<const std::uint8_t> data) {
    dest.assign(data.begin(), data.end());
  }
  template <class C>
  static void assign(std::optional<C>& dest, std::span<const std::uint8_t> data) {
    dest.emplace(data.begin(), data.end());
  }

  template <class M>
  error::Result<void> nested(std::string_view name, M& dest) {
    auto data = TRY(length_delimited(name));
    if (reader_.depth() + 1 > kRecursionLimit) {
      return error::fail(context(decode_error("recursion limit reached"), name));
    }
    TRY(charge(name, 1, 0));
    Reader inner(data, reader_.depth() + 1, reader_.budget());
    if (auto r = merge_from(inner, dest); !r) return error::fail(context(r.error(), name));
    return {};
  }

  Reader& reader_;
  Key key_;
  std::string_view message_;
};

// Reads every field of one message, handing each to `handle(FieldReader&)`.
template <class Handle>
error::Result<void> read_fields(Reader& reader, std::string_view message, Handle&& handle) {
  while (!reader.at_end()) {
    auto key = TRY(reader.read_key());
    FieldReader field(reader, key, message);
    TRY(handle(field));
  }
  return {};
}

// Decodes a whole buffer as one message.
// Example: decode<ProcessId>(08 01 10 02) gives {label 1, epoch 2}.
template <class M>
error::Result<M> decode(std::span<const std::uint8_t> input) {
  M m{};
  Reader reader(input);
  TRY(merge_from(reader, m));
  return m;
}

}  // namespace wire
