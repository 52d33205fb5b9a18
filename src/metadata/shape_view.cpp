/*
 * Turns a type's dump and string records into a ShapeView, which points into the blob, or into a
 * TypeShape that holds its own strings. raw_type locates both records and validates every string;
 * read_shape then walks the dump record with a position that must finish exactly at its end. The
 * accessors of the view rely on those checks and do not repeat them. Common cases take unchecked
 * or combined fast paths, and when one of these declines, a slower reader is called to name the
 * error.
 */
#include "error/try.hpp"
#include "metadata/shape_view.hpp"

#include <cstring>

#include <fmt/format.h>

#include "metadata/protocol_metadata.hpp"
#include "metadata/record_readers.hpp"
#include "metadata/utf8.hpp"

namespace metadata {

using error::Error;
using error::fail;

namespace {

// Larger implicit index spans than this would let a metadata file demand
// billions of members; explicit counts have the same bound.
constexpr Int128 kMaxIndexCount = 1'000'000;

// A stored integer read without checks, for records already validated.

// The integer range at offset 1 when the record holds all of it; false
// sends the caller to read_integer_range, which reports what is missing.
bool quick_range(std::span<const std::uint8_t> record, bool fixed_form, std::optional<IntegerRange>& range,
                 std::size_t& end) {
  // An encoding of 8 or more is left to the checked reader, and has to be refused before a width
  // is derived from it.
  if (record.size() < 2 || record[1] >= 8) return false;
  const std::uint8_t encoding = record[1];
  const std::size_t width = encoding_width(encoding);
  if (fixed_form) {
    if (record.size() < 2 + width) return false;
    range = IntegerRange::fixed(detail::load_integer(record.data() + 2, encoding));
    end = 2 + width;
    return true;
  }
  // Tag, encoding and control take three bytes, then come two bounds. With encoding 3 the width is
  // 2, so at least 7 bytes are needed and `end` becomes 7.
  if (record.size() < 3 + 2 * width) return false;
  const std::uint8_t control = record[2];
  range = IntegerRange::range(control & 0x7F, detail::load_integer(record.data() + 3, encoding),
                              detail::load_integer(record.data() + 3 + width, encoding), (control >> 7) != 0);
  end = 3 + 2 * width;
  return true;
}

bool has_indices(TypeKind kind) {
  return kind == TypeKind::Choice || kind == TypeKind::Enum || kind == TypeKind::Struct;
}

bool has_member_types(TypeKind kind) { return kind == TypeKind::Choice || kind == TypeKind::Struct; }

Error out_of_range(std::uint32_t type_id) {
  return Error::metadata(fmt::format("BSN type id {} is out of range", type_id));
}

}  // namespace

// Reading one type's records. They sit with the shape reader so that the
// codec's per-level read of a type compiles into one piece.

error::Result<std::span<const std::uint8_t>> ProtocolMetadata::dump_record(std::uint32_t type_id) const {
  if (type_id >= type_count_) return fail(out_of_range(type_id));
  const std::uint32_t offset = records_[type_id].dump_offset;
  const std::uint64_t end = records_[type_id].dump_end;
  // 0 marks an offset without a known end. Stopping here keeps `end - offset` from wrapping.
  if (end == 0) return fail(Error::metadata("dump record has no end"));
  return std::span<const std::uint8_t>(data_ + offset, end - offset);
}

error::Result<std::span<const std::uint8_t>> ProtocolMetadata::string_record(std::uint32_t type_id) const {
  if (type_id >= type_count_) return fail(out_of_range(type_id));
  const std::uint32_t offset = records_[type_id].string_offset;
  // Having no string record is valid: the type simply has no name or member names, so the result
  // is empty rather than an error.
  if (offset == 0) return std::span<const std::uint8_t>();
  const std::uint64_t end = records_[type_id].string_end;
  if (end == 0) return fail(Error::metadata("string record has no end"));
  const std::uint64_t size = end - offset;
  if (size % 4 != 0) {
    return fail(Error::metadata(fmt::format("string record for type {} is not u32-aligned", type_id)));
  }
  if (end > size_) return fail(Error::metadata("u32 metadata is truncated"));
  return std::span<const std::uint8_t>(data_ + offset, size);
}

// Accepts absent strings, and literals that start in the literal area, have a NUL before the blob
// ends and are valid UTF-8. An absent string gets a null data pointer, while a present empty one
// points at its NUL.
[[gnu::always_inline]] inline bool ProtocolMetadata::quick_string(std::uint32_t offset, std::string_view& text) const {
  if (offset == 0) {
    text = {};
    return true;
  }
  if (offset < literals_ || offset >= size_) return false;
  const std::uint8_t* start = data_ + offset;
  const std::uint8_t* end = data_ + size_;
  const std::uint8_t* p = start;
  // Collects the bits of all the string's bytes. If no byte has its top bit set, the text is pure
  // ASCII and needs no UTF-8 check.
  std::uint64_t high = 0;
  // Eight bytes at a time while eight remain: the lowest byte flagged by the
  // zero-byte test is exactly the first NUL.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    const std::uint64_t zero = (word - kOnes) & ~word & kHighs;
    if (zero != 0) {
      // In a little-endian load the first byte in memory is the lowest, so a flag at bit 23 means
      // 23 / 8 = 2 bytes precede the NUL. Higher flags may be false, because the subtraction
      // borrows across bytes.
      const unsigned bytes = static_cast<unsigned>(__builtin_ctzll(zero)) / 8;
      // Only bytes before the NUL may count: for 2 bytes the mask is 0xFFFF. Zero bytes are
      // skipped because a shift by 64 is undefined.
      if (bytes != 0) high |= word & (~std::uint64_t{0} >> (64 - 8 * bytes));
      p += bytes;
      break;
    }
    high |= word;
    p += 8;
  }
  // Runs for a tail shorter than 8 bytes. The length test comes first so that `*p` is not read
  // when p has reached the end; if the word loop already found the NUL, nothing more is consumed.
  if (end - p < 8 || *p != 0) {
    while (p < end && *p != 0) high |= *p++;
  }
  // Reaching the end means that no NUL was found, so the string is unterminated.
  if (p == end) return false;
  text = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
  return (high & kHighs) == 0 || utf8::is_valid(text);
}

error::Result<ProtocolMetadata::RawType> ProtocolMetadata::raw_type(std::uint32_t type_id, detail::KeptString* kept,
                                                                    std::size_t keep) const {
  // The checks of dump_record and string_record, inline; their own code
  // reports a failure.
  if (type_id >= type_count_) return fail(out_of_range(type_id));
  const TypeRecords& at = records_[type_id];
  const std::uint32_t dump_offset = at.dump_offset;
  const std::uint64_t dump_end = at.dump_end;
  const std::uint32_t string_offset = at.string_offset;
  const std::uint64_t string_end = at.string_end;
  // One combined test for the usual case. If it trips, the two readers below are run for their
  // error, which TRY returns.
  if (dump_end == 0 ||
      (string_offset != 0 && (string_end == 0 || (string_end - string_offset) % 4 != 0 || string_end > size_))) {
    TRY(dump_record(type_id));
    TRY(string_record(type_id));
  }
  const std::span<const std::uint8_t> record(data_ + dump_offset, dump_end - dump_offset);
  // read_shape reads the first byte of the record without a test of its own.
  if (record.empty()) {
    return fail(Error::metadata(fmt::format("dump record for type {} is empty", type_id)));
  }
  const std::span<const std::uint8_t> words =
      string_offset == 0 ? std::span<const std::uint8_t>()
                         : std::span<const std::uint8_t>(data_ + string_offset, string_end - string_offset);
  // Every string is checked, not only those that are kept, because far_member_name later runs
  // strlen on the others.
  for (std::size_t i = 0; i < words.size(); i += 4) {
    const std::uint32_t offset = load_be32(words.data() + i);
    std::string_view text;
    if (!quick_string(offset, text)) {
      auto checked = TRY(string_view_at(offset));
      text = checked.value_or(std::string_view());
    }
    // With the default `keep` of 0 this is never true, so a null `kept` is not touched.
    if (i / 4 < keep) kept[i / 4] = {text.data(), text.size()};
  }
  return RawType{record, words};
}

std::optional<std::string_view> ShapeView::far_member_name(std::size_t position) const {
  // Word 0 is the type's own name, so member names start at word 1: position 7 reads the word at
  // byte 32.
  const std::uint32_t offset = load_be32(words_ + 4 * (position + 1));
  if (offset == 0) return std::nullopt;
  // Validated when the view was made: in the literal area and NUL-terminated.
  const char* text = reinterpret_cast<const char*>(blob_ + offset);
  return std::string_view(text, std::strlen(text));
}

std::optional<std::size_t> ShapeView::position_of(Int128 index) const {
  if (implicit_) {
    // Implicit indices run from min to max without gaps, so the position is a subtraction: in a
    // range 3..9, index 5 is at position 2. Explicit lists may be in any order and are searched
    // from the front, so the first of equal indices wins.
    if (count_ == 0 || index < range_->min || index > range_->max) return std::nullopt;
    return static_cast<std::size_t>(index - range_->min);
  }
  for (std::size_t i = 0; i < count_; ++i) {
    if (declared_index(i) == index) return i;
  }
  return std::nullopt;
}

TypeShape ShapeView::to_shape() const {
  TypeShape shape;
  shape.kind = kind_;
  shape.type_id = type_id_;
  shape.range = range_;
  shape.integer_encoding = encoding_;
  shape.target = target_;
  shape.flag7 = flag7_;
  shape.flag6 = flag6_;
  shape.declared_indices.reserve(count_);
  shape.member_names.reserve(count_);
  for (std::size_t i = 0; i < count_; ++i) {
    shape.declared_indices.push_back(declared_index(i));
    const auto name = member_name(i);
    shape.member_names.push_back(name ? std::optional<std::string>(std::string(*name)) : std::nullopt);
  }
  // Enum members have names and indices but no types, so an enum leaves this list empty.
  if (has_member_types(kind_)) {
    shape.member_type_ids.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) shape.member_type_ids.push_back(member_type(i));
  }
  return shape;
}

error::Result<ShapeView> ProtocolMetadata::shape_view(std::uint32_t type_id) const {
  ShapeView view;
  TRY(read_shape(type_id, view));
  return view;
}

error::Result<void> ProtocolMetadata::read_shape(std::uint32_t type_id, ShapeView& view) const {
  auto raw = TRY(raw_type(type_id, view.names_, ShapeView::kKeptNames));
  const std::span<const std::uint8_t> record = raw.record;
  // The low six bits are the tag and the upper two are flags: 0x89 has tag 9, flag7 set and flag6
  // clear. Tags start at 1 while the enum starts at 0, hence the subtraction below.
  const std::uint8_t tag = record[0] & 0x3F;
  if (tag < 1 || tag > 16) return fail(Error::metadata(fmt::format("unknown BSN type tag {}", tag)));

  view.kind_ = static_cast<TypeKind>(tag - 1);
  view.type_id_ = type_id;
  view.flag7_ = (record[0] & 0x80) != 0;
  view.flag6_ = (record[0] & 0x40) != 0;
  // These pointers do not own the bytes, so the blob must outlive the view.
  view.blob_ = blob_->data();
  view.blob_size_ = blob_->size();
  view.record_ = record.data();
  view.words_ = raw.words.data();
  view.word_count_ = raw.words.size() / 4;
  // A null data pointer means that the type is unnamed, and name_ is then left as it was in the
  // fresh view.
  if (view.word_count_ > 0 && view.names_[0].data != nullptr) {
    view.name_ = std::string_view(view.names_[0].data, view.names_[0].size);
  }

  // `p` is the next unread byte. Each part below must advance it past what it consumes, because
  // the final check compares it with the record's size.
  std::size_t p = 1;
  switch (view.kind_) {
    case TypeKind::Bool:
    case TypeKind::FourCc:
    case TypeKind::Void:
    case TypeKind::Float32:
    case TypeKind::Float64: break;
    case TypeKind::Optional:
    case TypeKind::Alias: {
      auto target = TRY(read_u32(record, 1));
      view.target_ = target.first;
      p = target.second;
      break;
    }
    default: {
      // flag7 depends on the kind: for these three it selects a single fixed value instead of a
      // range, while for choices, enums and structs it selects implicit indices further down.
      const bool fixed_form = view.flag7_ && (view.kind_ == TypeKind::Array || view.kind_ == TypeKind::BitArray ||
                                              view.kind_ == TypeKind::Blob);
      if (!quick_range(record, fixed_form, view.range_, p)) {
        // Only a faulty record gets here: the checked reader says what is wrong.
        auto range = TRY(read_integer_range(record, fixed_form));
        view.range_ = range.first;
        p = range.second;
      }
      // Byte 1 exists, since both range readers reject a record of fewer than two bytes. The
      // explicit index list uses this encoding too.
      view.encoding_ = record[1];
      if (view.kind_ == TypeKind::Array) {
        auto element = TRY(read_u32(record, p));
        view.target_ = element.first;
        p = element.second;
      }
      break;
    }
  }

  if (has_indices(view.kind_)) {
    if (view.flag7_) {
      const Int128 min = view.range_->min;
      const Int128 max = view.range_->max;
      // An inverted range counts as empty. Otherwise both ends are included, so 0..4 gives 5. The
      // subtraction is done in 128 bits, where bounds of at most 8 bytes cannot overflow.
      const Int128 count = max < min ? 0 : max - min + 1;
      if (count > kMaxIndexCount) return fail(Error::metadata("indexed-type count is unreasonable"));
      view.implicit_ = true;
      view.count_ = static_cast<std::size_t>(count);
    } else {
      if (p >= record.size()) return fail(Error::metadata("indexed-type count encoding is missing"));
      const std::uint8_t count_encoding = record[p];
      // Only the odd encodings, which are unsigned, are accepted, so the count cannot be negative
      // when it is cast to size_t.
      if (count_encoding != 1 && count_encoding != 3 && count_encoding != 5 && count_encoding != 7) {
        return fail(Error::metadata(fmt::format("unsupported indexed-type count encoding {}", count_encoding)));
      }
      auto count = TRY(read_bsn_integer(record, p + 1, count_encoding));
      if (count.first > kMaxIndexCount) return fail(Error::metadata("indexed-type count is unreasonable"));
      view.count_ = static_cast<std::size_t>(count.first);
      p = count.second;
      // The whole list at once: failing here is what reading it index by
      // index would report at its first missing byte.
      view.indices_at_ = p;
      // The count limit and a width of at most 8 bytes keep this product small. Three indices of
      // encoding 3 take 6 bytes. `p` is never past the record's end here, so the subtraction below
      // cannot wrap.
      const std::size_t list = view.count_ * encoding_width(view.encoding_);
      if (record.size() - p < list) return fail(Error::metadata("integer metadata is truncated"));
      p += list;
    }
    if (has_member_types(view.kind_)) {
      // The member type ids follow the indices directly, 4 bytes each and in member order.
      view.ids_at_ = p;
      if (record.size() - p < 4 * view.count_) return fail(Error::metadata("u32 metadata is truncated"));
      p += 4 * view.count_;
    }
  }

  // Trailing bytes are an error. A struct with flag7, one-byte bounds 0 and 1 and two members uses
  // 5 bytes for its range part and 8 for the type ids, so its record must be exactly 13 bytes
  // long.
  if (record.size() != p) {
    return fail(Error::metadata(fmt::format("{} dump record for type {} has {} unparsed bytes",
                                            type_kind_name(view.kind_), type_id, record.size() - p)));
  }
  return {};
}

error::Result<TypeShape> ProtocolMetadata::shape(std::uint32_t type_id) const {
  auto view = TRY(shape_view(type_id));
  return view.to_shape();
}

}  // namespace metadata
