#include <algorithm>
#include <array>
#include <bit>
#include <span>

#include <fmt/format.h>

#include "bsn/codec.hpp"
#include "bsn/codec_errors.hpp"
#include "error/try.hpp"

namespace bsn {

using error::Error;
using error::fail;
using metadata::MemberEntry;
using metadata::RangeEntry;
using metadata::TypeEntry;
using metadata::TypeKind;

namespace {

// The value kind each schema kind takes, and the text when it gets another;
// a table by kind rather than a switch, since it is read at every value.
struct Expected {
  BsnValue::Kind kind;
  const char* text;  // null: any kind (an alias checks at its target)
};

constexpr std::array<Expected, 16> kExpected = [] {
  using K = BsnValue::Kind;
  std::array<Expected, 16> table{};
  auto set = [&](TypeKind kind, K value, const char* text) { table[static_cast<std::size_t>(kind)] = {value, text}; };
  set(TypeKind::Array, K::Array, "array BSN value must be an array");
  set(TypeKind::BitArray, K::BitArray, "bit-array BSN value must be a bit array");
  set(TypeKind::Bool, K::Bool, "bool BSN value must be bool");
  set(TypeKind::Choice, K::Choice, "choice BSN value must be a choice");
  set(TypeKind::Enum, K::Integer, "integer BSN value must be integer");
  set(TypeKind::Integer, K::Integer, "integer BSN value must be integer");
  set(TypeKind::FourCc, K::FourCc, "FourCC BSN value must be FourCc");
  set(TypeKind::Void, K::Void, "void BSN value has the wrong type");
  set(TypeKind::Optional, K::Optional, "optional BSN value must be optional");
  set(TypeKind::Float32, K::Float32, "float32 BSN value must be Float32");
  set(TypeKind::Float64, K::Float64, "float64 BSN value must be Float64");
  set(TypeKind::Struct, K::Struct, "BSN struct value must be a struct");
  set(TypeKind::String, K::String, "string BSN value must be text");
  set(TypeKind::ByteString, K::Bytes, "binary BSN value must be bytes");
  set(TypeKind::Blob, K::Bytes, "binary BSN value must be bytes");
  set(TypeKind::Alias, K::Void, nullptr);
  return table;
}();

// The value a struct member that the value omits is written as.
error::Result<BsnValue> default_value(const ProtocolMetadata& metadata, std::uint32_t type_id, unsigned depth) {
  if (depth > kMaxNesting) return fail(too_deep());
  const TypeEntry* type = TRY(metadata.type_entry(type_id));
  switch (type->kind) {
    case TypeKind::Void: return BsnValue();
    case TypeKind::Optional: return BsnValue::none();
    case TypeKind::Struct:
      if (type->member_count == 0) return BsnValue::structure(BsnStruct{type_id, {}});
      break;
    case TypeKind::Alias:
      if (!type->target) return fail(no_element_type(type->kind));
      return default_value(metadata, *type->target, depth + 1);
    default: break;
  }
  return fail(Error::bsn(fmt::format("required BSN field of type {} is missing", type_id)));
}

// Out of line, as its formatting buffer would otherwise sit in the frame of
// every nested value. Example: ("enum value", 9, 12) reads "enum value 9 is
// not declared by type 12".
[[gnu::noinline, gnu::cold]] Error undeclared(const char* what, Int128 number, std::uint32_t type_id) {
  return Error::bsn(fmt::format("{} {} is not declared by type {}", what, error::int128_to_string(number), type_id));
}

bool strictly_ascending(const std::vector<BsnField>& fields) {
  for (std::size_t i = 1; i < fields.size(); ++i) {
    if (!(fields[i - 1].index < fields[i].index)) return false;
  }
  return true;
}

// Fields of a struct value sorted by index, stably, without touching the
// heap for the usual handful.
class SortedFields {
 public:
  explicit SortedFields(const std::vector<BsnField>& fields) {
    const std::size_t n = fields.size();
    if (n > local_.size()) heap_.resize(n);
    const BsnField** out = n > local_.size() ? heap_.data() : local_.data();
    for (std::size_t i = 0; i < n; ++i) {
      // Insertion: equal indices keep their list order.
      std::size_t j = i;
      while (j > 0 && fields[i].index < out[j - 1]->index) {
        out[j] = out[j - 1];
        --j;
      }
      out[j] = &fields[i];
    }
    view_ = std::span<const BsnField* const>(out, n);
  }

  // The last field of that index in list order, which is the one written.
  const BsnField* find(Int128 index) const {
    auto after = std::upper_bound(view_.begin(), view_.end(), index,
                                  [](Int128 key, const BsnField* f) { return key < f->index; });
    if (after != view_.begin() && (*(after - 1))->index == index) return *(after - 1);
    return nullptr;
  }

 private:
  std::array<const BsnField*, 16> local_{};
  std::vector<const BsnField*> heap_;
  std::span<const BsnField* const> view_;
};

// Encodes one value tree. Its steps answer true, or false with the failure
// kept in `failure_`, as the decoder's do.
class Encoder {
 public:
  Encoder(const ProtocolMetadata& metadata, BitWriter& writer) : metadata_(metadata), writer_(writer) {}

  bool value(std::uint32_t type_id, const BsnValue& value, unsigned depth) {
    if (depth > kMaxNesting) return failed(too_deep());
    const TypeEntry* type = entries_.get(type_id);
    if (type == nullptr && (type = entry_slow(type_id)) == nullptr) return false;
    if (const Expected& expected = kExpected[static_cast<std::size_t>(type->kind) & 15];
        expected.text != nullptr && value.kind() != expected.kind) {
      return wrong_kind(expected.text);
    }
    return by_kind(*type, value, depth);
  }

  // Members matched by declared index: the last field of each index in the
  // list is written, a member without one takes its default, and fields of
  // undeclared indices are ignored.
  bool structure(std::span<const MemberEntry> members, bool members_ascending, const BsnStruct& value, unsigned depth) {
    const auto& fields = value.fields;
    if (members_ascending && strictly_ascending(fields)) {
      // Both in index order (what request builders and the decoder make):
      // one merge, no search.
      std::size_t next = 0;
      for (const MemberEntry& member : members) {
        while (next < fields.size() && fields[next].index < member.index) ++next;
        if (next < fields.size() && fields[next].index == member.index) {
          if (!this->value(member.type, fields[next].value, depth + 1)) return false;
        } else if (!missing(member, depth)) {
          return false;
        }
      }
      return true;
    }
    return unordered_structure(members, fields, depth);
  }

  // The failure of the last step that answered false.
  Error take_failure() { return std::move(*failure_); }

 private:
  // Out of line and cold, as every failure is: formatting would otherwise
  // widen the frame of every nested value.
  [[gnu::noinline, gnu::cold]] bool failed(Error error) {
    failure_.emplace(std::move(error));
    return false;
  }

  [[gnu::noinline, gnu::cold]] bool wrong_kind(const char* text) { return failed(Error::bsn(text)); }

  [[gnu::noinline, gnu::cold]] const TypeEntry* entry_slow(std::uint32_t type_id) {
    auto entry = metadata_.type_entry(type_id);
    if (entry) return *entry;
    failed(std::move(entry.error()));
    return nullptr;
  }

  // Whatever the writer or the codec's own writers answered.
  bool took(error::Result<void>&& result) {
    if (!result) return failed(std::move(result.error()));
    return true;
  }

  // Kept out of line: its sorted copy would otherwise widen the frame of
  // every nested value, and request builders and the decoder never need it.
  [[gnu::noinline]] bool unordered_structure(std::span<const MemberEntry> members, const std::vector<BsnField>& fields,
                                             unsigned depth) {
    const SortedFields sorted(fields);
    for (const MemberEntry& member : members) {
      const BsnField* field = sorted.find(member.index);
      if (field != nullptr ? !value(member.type, field->value, depth + 1) : !missing(member, depth)) return false;
    }
    return true;
  }

  // A member the value omits, written as its type's default.
  [[gnu::noinline]] bool missing(const MemberEntry& member, unsigned depth) {
    auto fallback = default_value(metadata_, member.type, depth + 1);
    if (!fallback) return failed(std::move(fallback.error()));
    return value(member.type, *fallback, depth + 1);
  }

  bool ranged(const RangeEntry& range, Int128 number) {
    if (range.fast && number >= range.range.min) {
      const auto raw = static_cast<unsigned __int128>(number - range.range.min);
      // Within the range and within the stored bits; anything else is
      // refused by the full path below with its own text.
      if (raw <= range.max_raw && (range.bits == 64 || (static_cast<std::uint64_t>(raw) >> range.bits) == 0)) {
        writer_.write_present(static_cast<std::uint64_t>(raw), range.bits);
        return true;
      }
    }
    return ranged_slow(range, number);
  }

  [[gnu::noinline]] bool ranged_slow(const RangeEntry& range, Int128 number) {
    return took(BsnCodec::write_ranged_integer(writer_, range.range, number));
  }

  bool ranged(const TypeEntry& type, Int128 number) {
    if (!type.range) return failed(no_numeric_range(type.kind));
    return ranged(*type.range, number);
  }

  bool by_kind(const TypeEntry& type, const BsnValue& value, unsigned depth) {
    switch (type.kind) {
      case TypeKind::Array: {
        const auto& values = *value.as_array();
        if (!ranged(type, static_cast<Int128>(values.size()))) return false;
        if (!type.target) return failed(no_element_type(type.kind));
        for (const auto& element : values) {
          if (!this->value(*type.target, element, depth + 1)) return false;
        }
        return true;
      }
      case TypeKind::BitArray: {
        const auto& bits = *value.as_bit_array();
        if (bits.bit_count > 8 * static_cast<std::uint64_t>(bits.data.size())) {
          return failed(Error::bsn("bit-array length is outside its supplied buffer"));
        }
        if (!ranged(type, static_cast<Int128>(bits.bit_count))) return false;
        return took(writer_.write_raw(bits.data, bits.bit_count));
      }
      case TypeKind::Bool: writer_.write_present(*value.as_bool() ? 1 : 0, 1); return true;
      case TypeKind::Choice: {
        const auto& choice = *value.as_choice();
        const auto position = type.position_of(choice.index());
        if (!position) return failed(undeclared("choice index", choice.index(), type.type_id));
        if (!ranged(type, choice.index())) return false;
        return this->value(type.members[*position].type, choice.value(), depth + 1);
      }
      case TypeKind::Enum: {
        const Int128 number = *value.as_integer();
        if (!type.position_of(number)) return failed(undeclared("enum value", number, type.type_id));
        return ranged(type, number);
      }
      case TypeKind::Integer: return ranged(type, *value.as_integer());
      case TypeKind::FourCc: writer_.write_present(*value.as_four_cc(), 32); return true;
      case TypeKind::Float32: writer_.write_present(std::bit_cast<std::uint32_t>(*value.as_float32()), 32); return true;
      case TypeKind::Float64: writer_.write_present(std::bit_cast<std::uint64_t>(*value.as_float64()), 64); return true;
      case TypeKind::Void: return true;
      case TypeKind::Optional: {
        const auto* inner = value.as_optional()->get();
        writer_.write_present(inner != nullptr ? 1 : 0, 1);
        if (inner == nullptr) return true;
        if (!type.target) return failed(no_element_type(type.kind));
        return this->value(*type.target, *inner, depth + 1);
      }
      case TypeKind::Struct: return structure(type.members, type.indices_ascending, *value.as_struct(), depth);
      case TypeKind::String: {
        if (!type.string_range) return failed(no_numeric_range(type.kind));
        const auto& text = *value.as_string();
        if (!ranged(*type.string_range, static_cast<Int128>(text.size()))) return false;
        return took(
            writer_.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), true));
      }
      case TypeKind::ByteString:
      case TypeKind::Blob: {
        const auto& bytes = *value.as_bytes();
        if (!ranged(type, static_cast<Int128>(bytes.size()))) return false;
        return took(writer_.write_bytes(bytes, true));
      }
      case TypeKind::Alias:
        if (!type.target) return failed(no_element_type(type.kind));
        return this->value(*type.target, value, depth + 1);
    }
    return failed(Error::bsn("unknown BSN kind"));
  }

  const ProtocolMetadata& metadata_;
  const metadata::BuiltEntries entries_ = metadata_.built_entries();
  BitWriter& writer_;
  std::optional<Error> failure_;
};

}  // namespace

error::Result<void> BsnCodec::encode_into(const ProtocolMetadata& metadata, BitWriter& writer, std::uint32_t type_id,
                                          const BsnValue& value) {
  Encoder encoder(metadata, writer);
  if (!encoder.value(type_id, value, 1)) return fail(encoder.take_failure());
  return {};
}

error::Result<void> BsnCodec::write_ranged_integer(BitWriter& writer, const IntegerRange& range, Int128 value) {
  if (value < range.min || value > range.max) {
    return fail(Error::bsn(fmt::format("value {} is outside BSN range [{}, {}]", error::int128_to_string(value),
                                       error::int128_to_string(range.min), error::int128_to_string(range.max))));
  }
  if (range.is_fixed()) return {};
  const auto difference = static_cast<unsigned __int128>(value - range.min);
  if (difference >> 64 != 0) return fail(Error::bsn("ranged BSN value exceeds 64 bits"));
  return writer.write(static_cast<std::uint64_t>(difference), range.bits);
}

error::Result<void> BsnCodec::encode_struct(const ProtocolMetadata& metadata, BitWriter& writer, const TypeShape& shape,
                                            const BsnStruct& value) {
  const std::size_t count = std::min(shape.declared_indices.size(), shape.member_type_ids.size());
  std::vector<MemberEntry> members(count);
  bool ascending = true;
  for (std::size_t i = 0; i < count; ++i) {
    members[i].index = shape.declared_indices[i];
    members[i].type = shape.member_type_ids[i];
    if (i > 0 && !(members[i - 1].index < members[i].index)) ascending = false;
  }
  Encoder encoder(metadata, writer);
  if (!encoder.structure(members, ascending, value, 1)) return fail(encoder.take_failure());
  return {};
}

error::Result<BsnValue> BsnCodec::encode_default(const ProtocolMetadata& metadata, std::uint32_t type_id) {
  return default_value(metadata, type_id, 1);
}

}  // namespace bsn
