/*
 * Turns a bit stream into a BsnValue tree by walking the type's metadata. The two entry points
 * each make a Decoder for one value and start it at depth 1; value() looks the type up, by_kind()
 * reads what its kind calls for, and composite kinds and aliases recurse into value(). A step that
 * answers false has stored its Error in failure_, and the levels above join type, element and
 * field context to it as the recursion unwinds. The static range readers do the checked arithmetic
 * that the Decoder's inline path falls back on.
 */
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

// An unnamed member goes by its declared index: index 3 gives "#3", so the context reads "field #3
// of ...".
std::string display_name(const metadata::MemberEntry& member) {
  if (member.name) return std::string(*member.name);
  std::string text(1, '#');
  text += error::int128_to_string(member.index);
  return text;
}

// Decodes one value tree. Its steps answer true, or false with the failure
// kept in `failure_`: a Result per step put an Error (and the room to build
// one) into the frame of every nested value.
class Decoder {
 public:
  Decoder(const ProtocolMetadata& metadata, BitReader& reader) : metadata_(metadata), reader_(reader) {}

  // One value of the type, decoded into `out`; building the tree in place
  // spares moving every value up through the levels.
  bool value(std::uint32_t type_id, unsigned depth, BsnValue& out) {
    // The root is depth 1, so 256 levels decode and the 257th fails. Neither this failure nor a
    // failed lookup below gets a context for its own type; the enclosing levels add theirs.
    if (depth > kMaxNesting) return failed(too_deep());
    const std::uint64_t start = reader_.position();
    const TypeEntry* type = entries_.get(type_id);
    if (type == nullptr && (type = entry_slow(type_id)) == nullptr) return false;
    // A wrapper counts as well as what it holds: an alias to a Void adds two to zero_bit_values_,
    // since neither level read a bit.
    bool ok = by_kind(*type, depth, out);
    // Values that read no bits cost the peer nothing; nested or wide enough
    // (an array of arrays of them, each within the per-array limit) they
    // would still demand work and memory without end.
    if (ok && reader_.position() == start && ++zero_bit_values_ > kMaxZeroBitElements) ok = too_many_empty();
    if (!ok) add_type_context(*type, start);
    return ok;
  }

  // The first failing element ends the loop, so a huge count over elements that take bits stops
  // when the buffer runs out, with no more elements made than were reached.
  bool elements(std::uint32_t element_type, std::uint64_t count, unsigned depth, std::vector<BsnValue>& values) {
    // No reserve: the count came off the wire.
    for (std::uint64_t i = 0; i < count; ++i) {
      // With a count of 2,000,000 over a Void type, the first element reads nothing and the array
      // fails at once, not after the million values that the running total would allow.
      const std::uint64_t before = reader_.position();
      BsnValue& element = values.emplace_back();
      if (!value(element_type, depth, element)) return element_failed(i);
      if (reader_.position() == before && count > kMaxZeroBitElements) return too_many_elements(count);
    }
    return true;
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

  // Asked when entries_ has no entry for the id; an error from the metadata becomes the failure.
  [[gnu::noinline, gnu::cold]] const TypeEntry* entry_slow(std::uint32_t type_id) {
    auto entry = metadata_.type_entry(type_id);
    if (entry) return *entry;
    failed(std::move(entry.error()));
    return nullptr;
  }

  [[gnu::noinline, gnu::cold]] void add_type_context(const TypeEntry& type, std::uint64_t start) {
    // An IncompleteFrame from a short buffer, like other kinds that are not Bsn, gets no type
    // context.
    if (!failure_->is(ErrorKind::Bsn)) return;
    *failure_ = std::move(*failure_).with_context(
        fmt::format("type {} (#{}, {}), bits {}..{}", BsnCodec::type_name(metadata_, type.type_id), type.type_id,
                    metadata::type_kind_name(type.kind), start, reader_.position()));
  }

  [[gnu::noinline, gnu::cold]] bool too_many_empty() {
    return failed(
        Error::bsn(fmt::format("BSN value holds more than {} values that read no bits", kMaxZeroBitElements)));
  }

  // value() has already stored the failure; this joins the index, counted from 0, so a failing
  // third element is "array element [2]".
  [[gnu::noinline, gnu::cold]] bool element_failed(std::uint64_t i) {
    *failure_ = std::move(*failure_).with_context(fmt::format("array element [{}]", i));
    return false;
  }

  [[gnu::noinline, gnu::cold]] bool too_many_elements(std::uint64_t count) {
    return failed(Error::bsn(fmt::format(
        "array of {} elements whose type reads no bits exceeds the limit of {} elements", count, kMaxZeroBitElements)));
  }

  [[gnu::noinline, gnu::cold]] bool member_failed(const TypeEntry& type, const metadata::MemberEntry& member) {
    *failure_ = BsnCodec::field_context(metadata_, display_name(member), type.type_id, std::move(*failure_));
    return false;
  }

  // Whatever the reader or the codec's own readers answered.
  template <class T>
  bool take(error::Result<T>&& result, T& out) {
    if (!result) return failed(std::move(result.error()));
    out = std::move(*result);
    return true;
  }

  // The ranged integer of a range, its common case inline.
  bool ranged(const RangeEntry& range, Int128& out) {
    // read_present() checks nothing, so the test for enough remaining bits has to come before it.
    if (range.fast && reader_.remaining() >= range.bits) {
      const std::uint64_t raw = reader_.read_present(range.bits);
      // Set before the bound is checked because the error quotes the value; callers drop it on
      // false.
      out = range.range.min + static_cast<Int128>(raw);
      if (raw <= range.max_raw) return true;
      return failed(above_maximum(out, range.range.max));
    }
    // Fixed ranges, empty, wide or missing fields.
    return ranged_slow(range, out);
  }

  [[gnu::noinline]] bool ranged_slow(const RangeEntry& range, Int128& out) {
    return take(BsnCodec::read_ranged_integer(reader_, range.range), out);
  }

  bool ranged(const TypeEntry& type, Int128& out) {
    if (!type.range) return failed(no_numeric_range(type.kind));
    return ranged(*type.range, out);
  }

  bool length(const RangeEntry& range, std::uint64_t& out) {
    Int128 value = 0;
    if (!ranged(range, value)) return false;
    // A negative min, or a large min plus a 64-bit field, can leave the range of uint64, so the
    // check precedes the cast. With min -2, raw 1 gives -1 and fails here.
    if (value < 0 || value > static_cast<Int128>(UINT64_MAX)) {
      return failed(Error::bsn("decoded BSN length does not fit this platform"));
    }
    out = static_cast<std::uint64_t>(value);
    return true;
  }

  bool length(const TypeEntry& type, std::uint64_t& out) {
    if (!type.range) return failed(no_numeric_range(type.kind));
    return length(*type.range, out);
  }

  // n bits that the caller knows fit 64, from the reader's unchecked core
  // when they are there.
  bool bits(unsigned n, std::uint64_t& out) {
    if (reader_.remaining() >= n) {
      out = reader_.read_present(n);
      return true;
    }
    // Too few bits remain, so read() is called for its IncompleteFrame error; it leaves the cursor
    // in place.
    return take(reader_.read(n), out);
  }

  bool by_kind(const TypeEntry& type, unsigned depth, BsnValue& out) {
    std::uint64_t raw = 0;
    switch (type.kind) {
      case TypeKind::Array: {
        std::uint64_t count = 0;
        if (!length(type, count)) return false;
        if (!type.target) return failed(no_element_type(type.kind));
        return elements(*type.target, count, depth + 1, out.set_array());
      }
      case TypeKind::ByteString:
      case TypeKind::Blob: {
        std::uint64_t count = 0;
        if (!length(type, count)) return false;
        // The count is in bytes and alignment follows the length. A 5-bit length of 2 read at bit
        // 0 leaves the cursor at 5; 3 bits are skipped and bytes 1 and 2 take it to bit 24. A
        // count of 0 still skips to the boundary.
        auto bytes = reader_.read_bytes_borrowed(count, true, scratch_);
        if (!bytes) return failed(std::move(bytes.error()));
        // After alignment the span points into the input buffer, so the bytes are copied to let
        // the value outlive it.
        out.set_bytes(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
        return true;
      }
      case TypeKind::BitArray: {
        std::uint64_t count = 0;
        if (!length(type, count)) return false;
        // Here the count is in bits and nothing is aligned. Ten bits give two bytes, the upper 6
        // bits of the second being 0, so the count is kept with the data to tell padding from
        // content.
        auto data = reader_.read_raw(count);
        if (!data) return failed(std::move(data.error()));
        out = BsnValue::bit_array(BsnBitArray{std::move(*data), count});
        return true;
      }
      case TypeKind::Bool:
        if (!bits(1, raw)) return false;
        out.set_boolean(raw != 0);
        return true;
      case TypeKind::Choice: {
        Int128 index = 0;
        if (!ranged(type, index)) return false;
        // The index is not a subscript into members: position_of() finds its slot, and an index
        // within the range may still have none.
        const auto position = type.position_of(index);
        if (!position) return undeclared_choice(index);
        return value(type.members[*position].type, depth + 1, out.set_choice(index));
      }
      case TypeKind::Enum:
      case TypeKind::Integer: {
        Int128 number = 0;
        // For an enum too, the number is held against the range alone, not against declared
        // members.
        if (!ranged(type, number)) return false;
        out.set_integer(number);
        return true;
      }
      case TypeKind::FourCc:
        if (!bits(32, raw)) return false;
        // The field's first bits are its highest: on a byte boundary, 41 42 43 44 gives
        // 0x41424344.
        out.set_four_cc(static_cast<std::uint32_t>(raw));
        return true;
      case TypeKind::Void: out = BsnValue(); return true;
      case TypeKind::Optional:
        if (!bits(1, raw)) return false;
        if (raw == 0) {
          out.set_none();
          return true;
        }
        // The element type is needed just when the flag bit is 1, so an absent value decodes
        // without one.
        if (!type.target) return failed(no_element_type(type.kind));
        return value(*type.target, depth + 1, out.set_some());
      case TypeKind::Float32:
        if (!bits(32, raw)) return false;
        // The bits are reinterpreted, not converted: 0x3F800000 gives 1.0.
        out.set_float32(std::bit_cast<float>(static_cast<std::uint32_t>(raw)));
        return true;
      case TypeKind::Float64:
        if (!bits(64, raw)) return false;
        out.set_float64(std::bit_cast<double>(raw));
        return true;
      case TypeKind::Struct: return structure(type, depth, out);
      case TypeKind::String: {
        if (!type.string_range) return failed(no_numeric_range(type.kind));
        std::uint64_t count = 0;
        // The count is in bytes, not characters, and is read under string_range instead of range.
        if (!length(*type.string_range, count)) return false;
        auto bytes = reader_.read_bytes_borrowed(count, true, scratch_);
        if (!bytes) return failed(std::move(bytes.error()));
        // The text from decode_lossy() is taken as it comes, with no failure path for malformed
        // input.
        out.set_string(metadata::utf8::decode_lossy(*bytes));
        return true;
      }
      case TypeKind::Alias:
        if (!type.target) return failed(no_element_type(type.kind));
        // The target decodes into the same `out`, so the alias leaves no trace in the value. It
        // still uses up a level, which is what stops an alias chain that leads back to itself
        // without reading a bit.
        return value(*type.target, depth + 1, out);
    }
    // Each case above returns, so this is reached for a kind value that none of them names.
    return failed(Error::bsn("unknown BSN kind"));
  }

  [[gnu::noinline, gnu::cold]] bool undeclared_choice(Int128 index) {
    return failed(Error::bsn(fmt::format("decoded choice index {} is not declared", error::int128_to_string(index))));
  }

  bool structure(const TypeEntry& type, unsigned depth, BsnValue& out) {
    auto& fields = out.set_struct(type.type_id).fields;
    fields.reserve(type.members.size());  // the count comes from the metadata, not the wire
    for (const metadata::MemberEntry& member : type.members) {
      // Index and name first: the field is made in place, not zeroed whole.
      BsnField& field = fields.emplace_back(member.index, member.name);
      // By now the error may carry the member's type context; the field context joins here, and
      // value() then adds the struct's own.
      if (!value(member.type, depth + 1, field.value)) return member_failed(type, member);
    }
    return true;
  }

  const ProtocolMetadata& metadata_;
  // Has to stay declared after metadata_, as members are initialised in declaration order and this
  // one reads it.
  const metadata::BuiltEntries entries_ = metadata_.built_entries();
  BitReader& reader_;
  std::vector<std::uint8_t> scratch_;
  std::uint64_t zero_bit_values_ = 0;  // over the whole value, at every level
  // Set before a step answers false; take_failure() and the context helpers dereference it
  // unchecked.
  std::optional<Error> failure_;
};

}  // namespace

error::Result<BsnValue> BsnCodec::decode_from(const ProtocolMetadata& metadata, BitReader& reader,
                                              std::uint32_t type_id) {
  // Built in the result itself, so that the tree is moved nowhere.
  error::Result<BsnValue> result(std::in_place);
  // The Decoder moves the caller's own cursor, and a failure does not rewind it.
  Decoder decoder(metadata, reader);
  // On failure the error replaces the partly built tree.
  if (!decoder.value(type_id, 1, *result)) result = fail(decoder.take_failure());
  return result;
}

error::Result<BsnCodec::Decoded> BsnCodec::decode(const ProtocolMetadata& metadata, std::uint32_t type_id,
                                                  std::span<const std::uint8_t> bytes,
                                                  std::optional<std::uint64_t> bit_length, std::uint64_t start) {
  error::Result<Decoded> result(std::in_place);
  auto reader = BitReader::with_bit_length(bytes, bit_length.value_or(8 * static_cast<std::uint64_t>(bytes.size())));
  if (!reader) {
    result = fail(std::move(reader.error()));
  } else if (auto moved = reader->set_position(start); !moved) {
    result = fail(std::move(moved.error()));
  } else {
    Decoder decoder(metadata, *reader);
    if (decoder.value(type_id, 1, result->value)) {
      // Bits left over after the value are no error; start + bits is where the next value could
      // begin.
      result->bits = reader->position() - start;
    } else {
      result = fail(decoder.take_failure());
    }
  }
  return result;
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
  // raw is unsigned, so the sum does not fall below min and the upper bound alone is tested. With
  // bits 3, min -2 and max 4, the bits 111 are raw 7, give 5 and fail, with the cursor already
  // past the field.
  if (value > range.max) return fail(above_maximum(value, range.max));
  return value;
}

error::Result<std::uint64_t> BsnCodec::read_ranged_length(BitReader& reader, const IntegerRange& range) {
  auto value = TRY(read_ranged_integer(reader, range));
  // The same limits and wording as Decoder::length(), which does not come through here, so a
  // change belongs in both.
  if (value < 0 || value > static_cast<Int128>(UINT64_MAX)) {
    return fail(Error::bsn("decoded BSN length does not fit this platform"));
  }
  return static_cast<std::uint64_t>(value);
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
  // A failed lookup is swallowed, because the name goes into the message of another error that it
  // must not replace.
  auto meta = metadata.type_metadata(type_id);
  if (!meta || !meta->name) return "unnamed";
  return *meta->name;
}

IntegerRange BsnCodec::string_range(const IntegerRange& range) {
  // A fixed range is returned as it is, its count not multiplied. Otherwise min stays unscaled:
  // bits 4, min 2, max 10 becomes bits 6, min 2, max 40.
  if (range.is_fixed()) return range;
  return IntegerRange::range(static_cast<std::uint8_t>(range.bits + 2), range.min, range.max * 4, range.flag);
}

}  // namespace bsn
