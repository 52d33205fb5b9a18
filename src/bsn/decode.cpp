#include <bit>

#include <fmt/format.h>

#include "bsn/codec.hpp"
#include "bsn/codec_errors.hpp"
#include "error/try.hpp"
#include "metadata/utf8.hpp"

namespace bsn {

using error::Error;
using error::ErrorKind;
using error::fail;
using metadata::ShapeView;
using metadata::TypeKind;

namespace {

Error above_maximum(Int128 value, Int128 max) {
  return Error::bsn(fmt::format("decoded value {} exceeds BSN range maximum {}", error::int128_to_string(value),
                                error::int128_to_string(max)));
}

std::string display_name(const ShapeView& shape, std::size_t position) {
  const auto name = shape.member_name(position);
  if (name) return std::string(*name);
  std::string text(1, '#');
  text += error::int128_to_string(shape.declared_index(position));
  return text;
}

class Decoder {
 public:
  Decoder(const ProtocolMetadata& metadata, BitReader& reader) : metadata_(metadata), reader_(reader) {}

  // One value of the type, decoded into `out`; building the tree in place
  // spares moving every value up through the levels.
  error::Result<void> value(std::uint32_t type_id, unsigned depth, BsnValue& out) {
    if (depth > kMaxNesting) return fail(too_deep());
    const std::uint64_t start = reader_.position();
    ShapeView shape;
    TRY(metadata_.read_shape(type_id, shape));
    auto result = by_kind(shape, depth, out);
    // Values that read no bits cost the peer nothing; nested or wide enough
    // (an array of arrays of them, each within the per-array limit) they
    // would still demand work and memory without end.
    if (result && reader_.position() == start && ++zero_bit_values_ > kMaxZeroBitElements) {
      result = fail(Error::bsn(fmt::format("BSN value holds more than {} values that read no bits",
                                           kMaxZeroBitElements)));
    }
    if (!result && result.error().is(ErrorKind::Bsn)) {
      return fail(std::move(result.error())
                      .with_context(fmt::format("type {} (#{}, {}), bits {}..{}",
                                                BsnCodec::type_name(metadata_, type_id), type_id,
                                                metadata::type_kind_name(shape.kind()), start,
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
      BsnValue& element = values.emplace_back();
      if (auto ok = value(element_type, depth, element); !ok) {
        return fail(std::move(ok.error()).with_context(fmt::format("array element [{}]", i)));
      }
      if (reader_.position() == before && count > kMaxZeroBitElements) {
        return fail(Error::bsn(fmt::format(
            "array of {} elements whose type reads no bits exceeds the limit of {} elements", count,
            kMaxZeroBitElements)));
      }
    }
    return values;
  }

 private:
  // The ranged integer of the shape's range, its common case inline.
  error::Result<Int128> ranged(const ShapeView& shape) {
    if (!shape.range()) return fail(no_numeric_range(shape.kind()));
    return ranged(*shape.range());
  }

  error::Result<Int128> ranged(const IntegerRange& range) {
    if (!range.is_fixed() && range.bits - 1u < 64u && reader_.remaining() >= range.bits) {
      const Int128 value = range.min + static_cast<Int128>(*reader_.read(range.bits));
      if (value <= range.max) return value;
      return fail(above_maximum(value, range.max));
    }
    // Fixed ranges, empty, wide or missing fields.
    return BsnCodec::read_ranged_integer(reader_, range);
  }

  error::Result<std::uint64_t> length(const IntegerRange& range) {
    auto value = TRY(ranged(range));
    if (value < 0 || value > static_cast<Int128>(UINT64_MAX)) {
      return fail(Error::bsn("decoded BSN length does not fit this platform"));
    }
    return static_cast<std::uint64_t>(value);
  }

  error::Result<std::uint64_t> length(const ShapeView& shape) {
    if (!shape.range()) return fail(no_numeric_range(shape.kind()));
    return length(*shape.range());
  }

  error::Result<void> by_kind(const ShapeView& shape, unsigned depth, BsnValue& out) {
    switch (shape.kind()) {
      case TypeKind::Array: {
        auto count = TRY(length(shape));
        if (!shape.target()) return fail(no_element_type(shape.kind()));
        auto values = TRY(elements(*shape.target(), count, depth + 1));
        out = BsnValue::array(std::move(values));
        return {};
      }
      case TypeKind::ByteString:
      case TypeKind::Blob: {
        auto count = TRY(length(shape));
        auto bytes = TRY(reader_.read_bytes(count, true));
        out = BsnValue::bytes(std::move(bytes));
        return {};
      }
      case TypeKind::BitArray: {
        auto count = TRY(length(shape));
        auto bits = TRY(reader_.read_raw(count));
        out = BsnValue::bit_array(BsnBitArray{std::move(bits), count});
        return {};
      }
      case TypeKind::Bool: {
        auto bit = TRY(reader_.read(1));
        out = BsnValue::boolean(bit != 0);
        return {};
      }
      case TypeKind::Choice: {
        auto index = TRY(ranged(shape));
        const auto position = shape.position_of(index);
        if (!position) {
          return fail(Error::bsn(fmt::format("decoded choice index {} is not declared",
                                             error::int128_to_string(index))));
        }
        BsnValue inner;
        TRY(value(shape.member_type(*position), depth + 1, inner));
        out = BsnValue::choice(index, std::move(inner));
        return {};
      }
      case TypeKind::Enum:
      case TypeKind::Integer: {
        auto number = TRY(ranged(shape));
        out = BsnValue::integer(number);
        return {};
      }
      case TypeKind::FourCc: {
        auto code = TRY(reader_.read(32));
        out = BsnValue::four_cc(static_cast<std::uint32_t>(code));
        return {};
      }
      case TypeKind::Void:
        out = BsnValue();
        return {};
      case TypeKind::Optional: {
        auto present = TRY(reader_.read(1));
        if (present == 0) {
          out = BsnValue::none();
          return {};
        }
        if (!shape.target()) return fail(no_element_type(shape.kind()));
        BsnValue inner;
        TRY(value(*shape.target(), depth + 1, inner));
        out = BsnValue::some(std::move(inner));
        return {};
      }
      case TypeKind::Float32: {
        auto bits = TRY(reader_.read(32));
        out = BsnValue::float32(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
        return {};
      }
      case TypeKind::Float64: {
        auto bits = TRY(reader_.read(64));
        out = BsnValue::float64(std::bit_cast<double>(bits));
        return {};
      }
      case TypeKind::Struct:
        return structure(shape, depth, out);
      case TypeKind::String: {
        if (!shape.range()) return fail(no_numeric_range(shape.kind()));
        auto count = TRY(length(BsnCodec::string_range(*shape.range())));
        auto bytes = TRY(reader_.read_bytes_borrowed(count, true, scratch_));
        out = BsnValue::string(metadata::utf8::decode_lossy(bytes));
        return {};
      }
      case TypeKind::Alias: {
        if (!shape.target()) return fail(no_element_type(shape.kind()));
        return value(*shape.target(), depth + 1, out);
      }
    }
    return fail(Error::bsn("unknown BSN kind"));
  }

  error::Result<void> structure(const ShapeView& shape, unsigned depth, BsnValue& out) {
    out = BsnValue::structure(BsnStruct{shape.type_id(), {}});
    auto& fields = out.as_struct()->fields;
    const std::size_t count = shape.member_count();
    fields.reserve(count);  // the count comes from the metadata, not the wire
    for (std::size_t i = 0; i < count; ++i) {
      BsnField& field = fields.emplace_back();
      if (auto ok = value(shape.member_type(i), depth + 1, field.value); !ok) {
        return fail(BsnCodec::field_context(metadata_, display_name(shape, i), shape.type_id(),
                                            std::move(ok.error())));
      }
      field.index = shape.declared_index(i);
      if (const auto name = shape.member_name(i)) field.name.emplace(*name);
    }
    return {};
  }

  const ProtocolMetadata& metadata_;
  BitReader& reader_;
  std::vector<std::uint8_t> scratch_;
  std::uint64_t zero_bit_values_ = 0;  // over the whole value, at every level
};

}  // namespace

error::Result<BsnValue> BsnCodec::decode_from(const ProtocolMetadata& metadata, BitReader& reader,
                                              std::uint32_t type_id) {
  BsnValue value;
  TRY(Decoder(metadata, reader).value(type_id, 1, value));
  return value;
}

error::Result<BsnCodec::Decoded> BsnCodec::decode(const ProtocolMetadata& metadata, std::uint32_t type_id,
                                                  std::span<const std::uint8_t> bytes,
                                                  std::optional<std::uint64_t> bit_length,
                                                  std::uint64_t start) {
  auto reader = TRY(BitReader::with_bit_length(bytes, bit_length.value_or(8 * static_cast<std::uint64_t>(bytes.size()))));
  TRY(reader.set_position(start));
  auto value = TRY(decode_from(metadata, reader, type_id));
  return Decoded{std::move(value), reader.position() - start};
}

error::Result<IntegerRange> BsnCodec::numeric_range(const TypeShape& shape) {
  if (!shape.range) return fail(no_numeric_range(shape.kind));
  return *shape.range;
}

error::Result<Int128> BsnCodec::read_ranged_integer(BitReader& reader, const IntegerRange& range) {
  Int128 value = range.min;
  if (!range.is_fixed()) {
    auto raw = TRY(reader.read(range.bits));
    value = range.min + static_cast<Int128>(raw);
  }
  if (value > range.max) return fail(above_maximum(value, range.max));
  return value;
}

error::Result<std::uint64_t> BsnCodec::read_ranged_length(BitReader& reader, const IntegerRange& range) {
  auto value = TRY(read_ranged_integer(reader, range));
  if (value < 0 || value > static_cast<Int128>(UINT64_MAX)) {
    return fail(Error::bsn("decoded BSN length does not fit this platform"));
  }
  return static_cast<std::uint64_t>(value);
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
