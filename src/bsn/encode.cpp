#include <algorithm>
#include <bit>

#include <fmt/format.h>

#include "bsn/codec.hpp"
#include "bsn/codec_errors.hpp"
#include "error/try.hpp"

namespace bsn {

using error::Error;
using error::fail;
using metadata::ShapeView;
using metadata::TypeKind;

namespace {

// The value kind each schema kind takes, and the text when it gets another.
struct Expected {
  BsnValue::Kind kind;
  const char* text;
};

std::optional<Expected> expected_kind(TypeKind kind) {
  using K = BsnValue::Kind;
  switch (kind) {
    case TypeKind::Array: return Expected{K::Array, "array BSN value must be an array"};
    case TypeKind::BitArray: return Expected{K::BitArray, "bit-array BSN value must be a bit array"};
    case TypeKind::Bool: return Expected{K::Bool, "bool BSN value must be bool"};
    case TypeKind::Choice: return Expected{K::Choice, "choice BSN value must be a choice"};
    case TypeKind::Enum:
    case TypeKind::Integer: return Expected{K::Integer, "integer BSN value must be integer"};
    case TypeKind::FourCc: return Expected{K::FourCc, "FourCC BSN value must be FourCc"};
    case TypeKind::Void: return Expected{K::Void, "void BSN value has the wrong type"};
    case TypeKind::Optional: return Expected{K::Optional, "optional BSN value must be optional"};
    case TypeKind::Float32: return Expected{K::Float32, "float32 BSN value must be Float32"};
    case TypeKind::Float64: return Expected{K::Float64, "float64 BSN value must be Float64"};
    case TypeKind::Struct: return Expected{K::Struct, "BSN struct value must be a struct"};
    case TypeKind::String: return Expected{K::String, "string BSN value must be text"};
    case TypeKind::ByteString:
    case TypeKind::Blob: return Expected{K::Bytes, "binary BSN value must be bytes"};
    case TypeKind::Alias: return std::nullopt;
  }
  return std::nullopt;
}

// The value a struct member that the value omits is written as.
error::Result<BsnValue> default_value(const ProtocolMetadata& metadata, std::uint32_t type_id, unsigned depth) {
  if (depth > kMaxNesting) return fail(too_deep());
  auto shape = TRY(metadata.shape_view(type_id));
  switch (shape.kind()) {
    case TypeKind::Void: return BsnValue();
    case TypeKind::Optional: return BsnValue::none();
    case TypeKind::Struct:
      if (shape.member_count() == 0) return BsnValue::structure(BsnStruct{type_id, {}});
      break;
    case TypeKind::Alias:
      if (!shape.target()) return fail(no_element_type(shape.kind()));
      return default_value(metadata, *shape.target(), depth + 1);
    default: break;
  }
  return fail(Error::bsn(fmt::format("required BSN field of type {} is missing", type_id)));
}

class Encoder {
 public:
  Encoder(const ProtocolMetadata& metadata, BitWriter& writer) : metadata_(metadata), writer_(writer) {}

  error::Result<void> value(std::uint32_t type_id, const BsnValue& value, unsigned depth) {
    if (depth > kMaxNesting) return fail(too_deep());
    ShapeView shape;
    TRY(metadata_.read_shape(type_id, shape));
    if (const auto expected = expected_kind(shape.kind()); expected && value.kind() != expected->kind) {
      return fail(Error::bsn(expected->text));
    }
    return by_kind(shape, value, depth);
  }

  error::Result<void> structure(std::size_t count, const auto& index_of, const auto& type_of,
                                const BsnStruct& value, unsigned depth) {
    // Stable by index, so among fields of one index the last in the list is
    // the last of its run: that one is written.
    std::vector<const BsnField*> fields;
    fields.reserve(value.fields.size());
    for (const auto& field : value.fields) fields.push_back(&field);
    std::stable_sort(fields.begin(), fields.end(),
                     [](const BsnField* a, const BsnField* b) { return a->index < b->index; });
    for (std::size_t i = 0; i < count; ++i) {
      const Int128 index = index_of(i);
      const std::uint32_t member_type = type_of(i);
      auto after = std::upper_bound(fields.begin(), fields.end(), index,
                                    [](Int128 key, const BsnField* f) { return key < f->index; });
      if (after != fields.begin() && (*(after - 1))->index == index) {
        TRY(this->value(member_type, (*(after - 1))->value, depth + 1));
        continue;
      }
      auto fallback = TRY(default_value(metadata_, member_type, depth + 1));
      TRY(this->value(member_type, fallback, depth + 1));
    }
    return {};
  }

 private:
  error::Result<IntegerRange> range_of(const ShapeView& shape) {
    if (!shape.range()) return fail(no_numeric_range(shape.kind()));
    return *shape.range();
  }

  error::Result<void> ranged(const ShapeView& shape, Int128 number) {
    auto range = TRY(range_of(shape));
    return BsnCodec::write_ranged_integer(writer_, range, number);
  }

  error::Result<void> by_kind(const ShapeView& shape, const BsnValue& value, unsigned depth) {
    switch (shape.kind()) {
      case TypeKind::Array: {
        const auto& values = *value.as_array();
        TRY(ranged(shape, static_cast<Int128>(values.size())));
        if (!shape.target()) return fail(no_element_type(shape.kind()));
        for (const auto& element : values) {
          TRY(this->value(*shape.target(), element, depth + 1));
        }
        return {};
      }
      case TypeKind::BitArray: {
        const auto& bits = *value.as_bit_array();
        if (bits.bit_count > 8 * static_cast<std::uint64_t>(bits.data.size())) {
          return fail(Error::bsn("bit-array length is outside its supplied buffer"));
        }
        TRY(ranged(shape, static_cast<Int128>(bits.bit_count)));
        return writer_.write_raw(bits.data, bits.bit_count);
      }
      case TypeKind::Bool:
        return writer_.write(*value.as_bool() ? 1 : 0, 1);
      case TypeKind::Choice: {
        const auto& choice = *value.as_choice();
        const auto position = shape.position_of(choice.index());
        if (!position) {
          return fail(Error::bsn(fmt::format("choice index {} is not declared by type {}",
                                             error::int128_to_string(choice.index()), shape.type_id())));
        }
        TRY(ranged(shape, choice.index()));
        return this->value(shape.member_type(*position), choice.value(), depth + 1);
      }
      case TypeKind::Enum: {
        const Int128 number = *value.as_integer();
        if (!shape.position_of(number)) {
          return fail(Error::bsn(fmt::format("enum value {} is not declared by type {}",
                                             error::int128_to_string(number), shape.type_id())));
        }
        return ranged(shape, number);
      }
      case TypeKind::Integer:
        return ranged(shape, *value.as_integer());
      case TypeKind::FourCc:
        return writer_.write(*value.as_four_cc(), 32);
      case TypeKind::Float32:
        return writer_.write(std::bit_cast<std::uint32_t>(*value.as_float32()), 32);
      case TypeKind::Float64:
        return writer_.write(std::bit_cast<std::uint64_t>(*value.as_float64()), 64);
      case TypeKind::Void:
        return {};
      case TypeKind::Optional: {
        const auto* inner = value.as_optional()->get();
        TRY(writer_.write(inner != nullptr ? 1 : 0, 1));
        if (inner == nullptr) return {};
        if (!shape.target()) return fail(no_element_type(shape.kind()));
        return this->value(*shape.target(), *inner, depth + 1);
      }
      case TypeKind::Struct:
        return structure(
            shape.member_count(), [&](std::size_t i) { return shape.declared_index(i); },
            [&](std::size_t i) { return shape.member_type(i); }, *value.as_struct(), depth);
      case TypeKind::String: {
        auto range = TRY(range_of(shape));
        const auto& text = *value.as_string();
        TRY(BsnCodec::write_ranged_integer(writer_, BsnCodec::string_range(range),
                                                     static_cast<Int128>(text.size())));
        return writer_.write_bytes(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), true);
      }
      case TypeKind::ByteString:
      case TypeKind::Blob: {
        const auto& bytes = *value.as_bytes();
        TRY(ranged(shape, static_cast<Int128>(bytes.size())));
        return writer_.write_bytes(bytes, true);
      }
      case TypeKind::Alias:
        if (!shape.target()) return fail(no_element_type(shape.kind()));
        return this->value(*shape.target(), value, depth + 1);
    }
    return fail(Error::bsn("unknown BSN kind"));
  }

  const ProtocolMetadata& metadata_;
  BitWriter& writer_;
};

}  // namespace

error::Result<void> BsnCodec::encode_into(const ProtocolMetadata& metadata, BitWriter& writer,
                                          std::uint32_t type_id, const BsnValue& value) {
  return Encoder(metadata, writer).value(type_id, value, 1);
}

error::Result<void> BsnCodec::write_ranged_integer(BitWriter& writer, const IntegerRange& range,
                                                   Int128 value) {
  if (value < range.min || value > range.max) {
    return fail(Error::bsn(fmt::format("value {} is outside BSN range [{}, {}]", error::int128_to_string(value),
                                       error::int128_to_string(range.min), error::int128_to_string(range.max))));
  }
  if (range.is_fixed()) return {};
  const auto difference = static_cast<unsigned __int128>(value - range.min);
  if (difference >> 64 != 0) return fail(Error::bsn("ranged BSN value exceeds 64 bits"));
  return writer.write(static_cast<std::uint64_t>(difference), range.bits);
}

error::Result<void> BsnCodec::encode_struct(const ProtocolMetadata& metadata, BitWriter& writer,
                                            const TypeShape& shape, const BsnStruct& value) {
  const std::size_t count = std::min(shape.declared_indices.size(), shape.member_type_ids.size());
  return Encoder(metadata, writer)
      .structure(
          count, [&](std::size_t i) { return shape.declared_indices[i]; },
          [&](std::size_t i) { return shape.member_type_ids[i]; }, value, 1);
}

error::Result<BsnValue> BsnCodec::encode_default(const ProtocolMetadata& metadata, std::uint32_t type_id) {
  return default_value(metadata, type_id, 1);
}

}  // namespace bsn
