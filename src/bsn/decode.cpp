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
using metadata::TypeKind;

namespace {

using metadata::RangeEntry;
using metadata::TypeEntry;

Error above_maximum(Int128 value, Int128 max) {
  return Error::bsn(fmt::format("decoded value {} exceeds BSN range maximum {}", error::int128_to_string(value),
                                error::int128_to_string(max)));
}

std::string display_name(const metadata::MemberEntry& member) {
  if (member.name) return std::string(*member.name);
  std::string text(1, '#');
  text += error::int128_to_string(member.index);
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
    const TypeEntry* type = TRY(metadata_.type_entry(type_id));
    auto result = by_kind(*type, depth, out);
    // Values that read no bits cost the peer nothing; nested or wide enough
    // (an array of arrays of them, each within the per-array limit) they
    // would still demand work and memory without end.
    if (result && reader_.position() == start && ++zero_bit_values_ > kMaxZeroBitElements) {
      result =
          fail(Error::bsn(fmt::format("BSN value holds more than {} values that read no bits", kMaxZeroBitElements)));
    }
    if (!result && result.error().is(ErrorKind::Bsn)) {
      return fail(
          std::move(result.error())
              .with_context(fmt::format("type {} (#{}, {}), bits {}..{}", BsnCodec::type_name(metadata_, type_id),
                                        type_id, metadata::type_kind_name(type->kind), start, reader_.position())));
    }
    return result;
  }

  error::Result<std::vector<BsnValue>> elements(std::uint32_t element_type, std::uint64_t count, unsigned depth) {
    // No reserve: the count came off the wire.
    std::vector<BsnValue> values;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t before = reader_.position();
      BsnValue& element = values.emplace_back();
      if (auto ok = value(element_type, depth, element); !ok) {
        return fail(std::move(ok.error()).with_context(fmt::format("array element [{}]", i)));
      }
      if (reader_.position() == before && count > kMaxZeroBitElements) {
        return fail(
            Error::bsn(fmt::format("array of {} elements whose type reads no bits exceeds the limit of {} elements",
                                   count, kMaxZeroBitElements)));
      }
    }
    return values;
  }

 private:
  // The ranged integer of a range, its common case inline.
  error::Result<Int128> ranged(const RangeEntry& range) {
    if (range.fast && reader_.remaining() >= range.bits) {
      const std::uint64_t raw = reader_.read_present(range.bits);
      const Int128 value = range.range.min + static_cast<Int128>(raw);
      if (raw <= range.max_raw) return value;
      return fail(above_maximum(value, range.range.max));
    }
    // Fixed ranges, empty, wide or missing fields.
    return BsnCodec::read_ranged_integer(reader_, range.range);
  }

  error::Result<Int128> ranged(const TypeEntry& type) {
    if (!type.range) return fail(no_numeric_range(type.kind));
    return ranged(*type.range);
  }

  error::Result<std::uint64_t> length(const RangeEntry& range) {
    const Int128 value = TRY(ranged(range));
    if (value < 0 || value > static_cast<Int128>(UINT64_MAX)) {
      return fail(Error::bsn("decoded BSN length does not fit this platform"));
    }
    return static_cast<std::uint64_t>(value);
  }

  error::Result<std::uint64_t> length(const TypeEntry& type) {
    if (!type.range) return fail(no_numeric_range(type.kind));
    return length(*type.range);
  }

  error::Result<void> by_kind(const TypeEntry& type, unsigned depth, BsnValue& out) {
    switch (type.kind) {
      case TypeKind::Array: {
        const std::uint64_t count = TRY(length(type));
        if (!type.target) return fail(no_element_type(type.kind));
        out = BsnValue::array(TRY(elements(*type.target, count, depth + 1)));
        return {};
      }
      case TypeKind::ByteString:
      case TypeKind::Blob: {
        const std::uint64_t count = TRY(length(type));
        out.set_bytes(TRY(reader_.read_bytes(count, true)));
        return {};
      }
      case TypeKind::BitArray: {
        const std::uint64_t count = TRY(length(type));
        out = BsnValue::bit_array(BsnBitArray{TRY(reader_.read_raw(count)), count});
        return {};
      }
      case TypeKind::Bool: out.set_boolean(TRY(reader_.read(1)) != 0); return {};
      case TypeKind::Choice: {
        const Int128 index = TRY(ranged(type));
        const auto position = type.position_of(index);
        if (!position) {
          return fail(
              Error::bsn(fmt::format("decoded choice index {} is not declared", error::int128_to_string(index))));
        }
        BsnValue inner;
        TRY(value(type.members[*position].type, depth + 1, inner));
        out = BsnValue::choice(index, std::move(inner));
        return {};
      }
      case TypeKind::Enum:
      case TypeKind::Integer: out.set_integer(TRY(ranged(type))); return {};
      case TypeKind::FourCc: out.set_four_cc(static_cast<std::uint32_t>(TRY(reader_.read(32)))); return {};
      case TypeKind::Void: out = BsnValue(); return {};
      case TypeKind::Optional: {
        if (TRY(reader_.read(1)) == 0) {
          out.set_none();
          return {};
        }
        if (!type.target) return fail(no_element_type(type.kind));
        BsnValue inner;
        TRY(value(*type.target, depth + 1, inner));
        out = BsnValue::some(std::move(inner));
        return {};
      }
      case TypeKind::Float32:
        out.set_float32(std::bit_cast<float>(static_cast<std::uint32_t>(TRY(reader_.read(32)))));
        return {};
      case TypeKind::Float64: out.set_float64(std::bit_cast<double>(TRY(reader_.read(64)))); return {};
      case TypeKind::Struct: return structure(type, depth, out);
      case TypeKind::String: {
        if (!type.string_range) return fail(no_numeric_range(type.kind));
        const std::uint64_t count = TRY(length(*type.string_range));
        const auto bytes = TRY(reader_.read_bytes_borrowed(count, true, scratch_));
        out.set_string(metadata::utf8::decode_lossy(bytes));
        return {};
      }
      case TypeKind::Alias: {
        if (!type.target) return fail(no_element_type(type.kind));
        return value(*type.target, depth + 1, out);
      }
    }
    return fail(Error::bsn("unknown BSN kind"));
  }

  error::Result<void> structure(const TypeEntry& type, unsigned depth, BsnValue& out) {
    auto& fields = out.set_struct(type.type_id).fields;
    fields.reserve(type.members.size());  // the count comes from the metadata, not the wire
    for (const metadata::MemberEntry& member : type.members) {
      BsnField& field = fields.emplace_back();
      if (auto ok = value(member.type, depth + 1, field.value); !ok) {
        return fail(BsnCodec::field_context(metadata_, display_name(member), type.type_id, std::move(ok.error())));
      }
      field.index = member.index;
      field.name = member.name;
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
                                                  std::optional<std::uint64_t> bit_length, std::uint64_t start) {
  auto reader =
      TRY(BitReader::with_bit_length(bytes, bit_length.value_or(8 * static_cast<std::uint64_t>(bytes.size()))));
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
                                                                     BitReader& reader, std::uint32_t element_type,
                                                                     std::uint64_t count) {
  return Decoder(metadata, reader).elements(element_type, count, 1);
}

Error BsnCodec::field_context(const ProtocolMetadata& metadata, std::string_view member, std::uint32_t struct_type,
                              Error error) {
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
