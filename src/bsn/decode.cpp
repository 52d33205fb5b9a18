#include <bit>

#include <fmt/format.h>

#include "bsn/codec.hpp"
#include "metadata/utf8.hpp"

namespace bsn {

using error::Error;
using error::ErrorKind;
using error::fail;
using metadata::ShapeView;
using metadata::TypeKind;

namespace {

Error no_numeric_range(TypeKind kind) {
  return Error::bsn(fmt::format("{} schema has no numeric range", metadata::type_kind_name(kind)));
}

Error no_element_type(TypeKind kind) {
  return Error::bsn(fmt::format("{} schema has no element type", metadata::type_kind_name(kind)));
}

Error too_deep() {
  return Error::bsn(fmt::format("BSN value nesting exceeds the limit of {} levels", kMaxNesting));
}

std::string display_name(const ShapeView& shape, std::size_t position) {
  const auto name = shape.member_name(position);
  if (name) return std::string(*name);
  return "#" + error::int128_to_string(shape.declared_index(position));
}

class Decoder {
 public:
  Decoder(const ProtocolMetadata& metadata, BitReader& reader) : metadata_(metadata), reader_(reader) {}

  error::Result<BsnValue> value(std::uint32_t type_id, unsigned depth) {
    if (depth > kMaxNesting) return fail(too_deep());
    const std::uint64_t start = reader_.position();
    auto shape = metadata_.shape_view(type_id);
    if (!shape) return fail(std::move(shape.error()));
    auto result = by_kind(*shape, depth);
    if (!result && result.error().is(ErrorKind::Bsn)) {
      return fail(std::move(result.error())
                      .with_context(fmt::format("type {} (#{}, {}), bits {}..{}",
                                                BsnCodec::type_name(metadata_, type_id), type_id,
                                                metadata::type_kind_name(shape->kind()), start,
                                                reader_.position())));
    }
    return result;
  }

  error::Result<std::vector<BsnValue>> elements(std::uint32_t element_type, std::uint64_t count,
                                                unsigned depth) {
    // No reserve: the count came off the wire.
    std::vector<BsnValue> values;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t before = reader_.position();
      auto element = value(element_type, depth);
      if (!element) {
        return fail(std::move(element.error()).with_context(fmt::format("array element [{}]", i)));
      }
      if (reader_.position() == before && count > kMaxZeroBitElements) {
        return fail(Error::bsn(fmt::format(
            "array of {} elements whose type reads no bits exceeds the limit of {} elements", count,
            kMaxZeroBitElements)));
      }
      values.push_back(std::move(*element));
    }
    return values;
  }

 private:
  error::Result<IntegerRange> range_of(const ShapeView& shape) {
    if (!shape.range()) return fail(no_numeric_range(shape.kind()));
    return *shape.range();
  }

  error::Result<std::uint64_t> length(const ShapeView& shape) {
    auto range = range_of(shape);
    if (!range) return fail(std::move(range.error()));
    return BsnCodec::read_ranged_length(reader_, *range);
  }

  error::Result<BsnValue> by_kind(const ShapeView& shape, unsigned depth) {
    switch (shape.kind()) {
      case TypeKind::Array: {
        auto count = length(shape);
        if (!count) return fail(std::move(count.error()));
        if (!shape.target()) return fail(no_element_type(shape.kind()));
        auto values = elements(*shape.target(), *count, depth + 1);
        if (!values) return fail(std::move(values.error()));
        return BsnValue::array(std::move(*values));
      }
      case TypeKind::ByteString:
      case TypeKind::Blob: {
        auto count = length(shape);
        if (!count) return fail(std::move(count.error()));
        auto bytes = reader_.read_bytes(*count, true);
        if (!bytes) return fail(std::move(bytes.error()));
        return BsnValue::bytes(std::move(*bytes));
      }
      case TypeKind::BitArray: {
        auto count = length(shape);
        if (!count) return fail(std::move(count.error()));
        auto bits = reader_.read_raw(*count);
        if (!bits) return fail(std::move(bits.error()));
        return BsnValue::bit_array(BsnBitArray{std::move(*bits), *count});
      }
      case TypeKind::Bool: {
        auto bit = reader_.read(1);
        if (!bit) return fail(std::move(bit.error()));
        return BsnValue::boolean(*bit != 0);
      }
      case TypeKind::Choice: {
        auto range = range_of(shape);
        if (!range) return fail(std::move(range.error()));
        auto index = BsnCodec::read_ranged_integer(reader_, *range);
        if (!index) return fail(std::move(index.error()));
        const auto position = shape.position_of(*index);
        if (!position) {
          return fail(Error::bsn(fmt::format("decoded choice index {} is not declared",
                                             error::int128_to_string(*index))));
        }
        auto inner = value(shape.member_type(*position), depth + 1);
        if (!inner) return fail(std::move(inner.error()));
        return BsnValue::choice(*index, std::move(*inner));
      }
      case TypeKind::Enum:
      case TypeKind::Integer: {
        auto range = range_of(shape);
        if (!range) return fail(std::move(range.error()));
        auto number = BsnCodec::read_ranged_integer(reader_, *range);
        if (!number) return fail(std::move(number.error()));
        return BsnValue::integer(*number);
      }
      case TypeKind::FourCc: {
        auto code = reader_.read(32);
        if (!code) return fail(std::move(code.error()));
        return BsnValue::four_cc(static_cast<std::uint32_t>(*code));
      }
      case TypeKind::Void:
        return BsnValue();
      case TypeKind::Optional: {
        auto present = reader_.read(1);
        if (!present) return fail(std::move(present.error()));
        if (*present == 0) return BsnValue::none();
        if (!shape.target()) return fail(no_element_type(shape.kind()));
        auto inner = value(*shape.target(), depth + 1);
        if (!inner) return fail(std::move(inner.error()));
        return BsnValue::some(std::move(*inner));
      }
      case TypeKind::Float32: {
        auto bits = reader_.read(32);
        if (!bits) return fail(std::move(bits.error()));
        return BsnValue::float32(std::bit_cast<float>(static_cast<std::uint32_t>(*bits)));
      }
      case TypeKind::Float64: {
        auto bits = reader_.read(64);
        if (!bits) return fail(std::move(bits.error()));
        return BsnValue::float64(std::bit_cast<double>(*bits));
      }
      case TypeKind::Struct:
        return structure(shape, depth);
      case TypeKind::String: {
        auto range = range_of(shape);
        if (!range) return fail(std::move(range.error()));
        auto count = BsnCodec::read_ranged_length(reader_, BsnCodec::string_range(*range));
        if (!count) return fail(std::move(count.error()));
        auto bytes = reader_.read_bytes_borrowed(*count, true, scratch_);
        if (!bytes) return fail(std::move(bytes.error()));
        return BsnValue::string(metadata::utf8::decode_lossy(*bytes));
      }
      case TypeKind::Alias: {
        if (!shape.target()) return fail(no_element_type(shape.kind()));
        return value(*shape.target(), depth + 1);
      }
    }
    return fail(Error::bsn("unknown BSN kind"));
  }

  error::Result<BsnValue> structure(const ShapeView& shape, unsigned depth) {
    BsnStruct result{shape.type_id(), {}};
    const std::size_t count = shape.member_count();
    result.fields.reserve(count);  // the count comes from the metadata, not the wire
    for (std::size_t i = 0; i < count; ++i) {
      auto member = value(shape.member_type(i), depth + 1);
      if (!member) {
        return fail(BsnCodec::field_context(metadata_, display_name(shape, i), shape.type_id(),
                                            std::move(member.error())));
      }
      const auto name = shape.member_name(i);
      result.fields.push_back(BsnField{shape.declared_index(i),
                                       name ? std::optional<std::string>(*name) : std::nullopt,
                                       std::move(*member)});
    }
    return BsnValue::structure(std::move(result));
  }

  const ProtocolMetadata& metadata_;
  BitReader& reader_;
  std::vector<std::uint8_t> scratch_;
};

}  // namespace

error::Result<BsnValue> BsnCodec::decode_from(const ProtocolMetadata& metadata, BitReader& reader,
                                              std::uint32_t type_id) {
  return Decoder(metadata, reader).value(type_id, 1);
}

error::Result<BsnCodec::Decoded> BsnCodec::decode(const ProtocolMetadata& metadata, std::uint32_t type_id,
                                                  std::span<const std::uint8_t> bytes,
                                                  std::optional<std::uint64_t> bit_length,
                                                  std::uint64_t start) {
  auto reader = BitReader::with_bit_length(bytes, bit_length.value_or(8 * static_cast<std::uint64_t>(bytes.size())));
  if (!reader) return fail(std::move(reader.error()));
  if (auto moved = reader->set_position(start); !moved) return fail(std::move(moved.error()));
  auto value = decode_from(metadata, *reader, type_id);
  if (!value) return fail(std::move(value.error()));
  return Decoded{std::move(*value), reader->position() - start};
}

error::Result<IntegerRange> BsnCodec::numeric_range(const TypeShape& shape) {
  if (!shape.range) return fail(no_numeric_range(shape.kind));
  return *shape.range;
}

error::Result<Int128> BsnCodec::read_ranged_integer(BitReader& reader, const IntegerRange& range) {
  Int128 value = range.min;
  if (!range.is_fixed()) {
    auto raw = reader.read(range.bits);
    if (!raw) return fail(std::move(raw.error()));
    value = range.min + static_cast<Int128>(*raw);
  }
  if (value > range.max) {
    return fail(Error::bsn(fmt::format("decoded value {} exceeds BSN range maximum {}",
                                       error::int128_to_string(value), error::int128_to_string(range.max))));
  }
  return value;
}

error::Result<std::uint64_t> BsnCodec::read_ranged_length(BitReader& reader, const IntegerRange& range) {
  auto value = read_ranged_integer(reader, range);
  if (!value) return fail(std::move(value.error()));
  if (*value < 0 || *value > static_cast<Int128>(UINT64_MAX)) {
    return fail(Error::bsn("decoded BSN length does not fit this platform"));
  }
  return static_cast<std::uint64_t>(*value);
}

error::Result<std::vector<BsnValue>> BsnCodec::decode_array_elements(const ProtocolMetadata& metadata,
                                                                     BitReader& reader,
                                                                     std::uint32_t element_type,
                                                                     std::uint64_t count) {
  return Decoder(metadata, reader).elements(element_type, count, 1);
}

Error BsnCodec::field_context(const ProtocolMetadata& metadata, std::string_view member,
                              std::uint32_t struct_type, Error error) {
  if (!error.is(ErrorKind::Bsn)) return error;
  return std::move(error).with_context(
      fmt::format("field {} of {} (#{})", member, type_name(metadata, struct_type), struct_type));
}

Error BsnCodec::with_bsn_context(Error error, std::string_view context) {
  return std::move(error).with_context(context);
}

std::string BsnCodec::type_name(const ProtocolMetadata& metadata, std::uint32_t type_id) {
  auto meta = metadata.type_metadata(type_id);
  if (!meta || !meta->name) return "unnamed";
  return *meta->name;
}

IntegerRange BsnCodec::string_range(const IntegerRange& range) {
  if (range.is_fixed()) return range;
  return IntegerRange::range(static_cast<std::uint8_t>(range.bits + 2), range.min, range.max * 4, range.flag);
}

}  // namespace bsn
