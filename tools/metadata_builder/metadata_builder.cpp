/*
 * Serialises type descriptions into one big-endian blob whose tables hold offsets from the blob's
 * start. build() first encodes each type into its own record, because the record sizes decide
 * where the later regions begin, then lays out names and finally writes the regions in that order.
 * A type's id is its position in the builder's list, and both offset tables are indexed by it.
 * Values are not validated: an inconsistent description yields an inconsistent blob rather than an
 * error.
 */
#include "metadata_builder/metadata_builder.hpp"

#include <cstdlib>
#include <cstdio>

namespace metadata_builder {

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// One stored integer: the low bytes of the value, big-endian, in the width of
// the encoding. Values that do not fit are truncated on purpose, so broken
// records can be written too.
void put_integer(std::vector<std::uint8_t>& out, Int128 value, std::uint8_t encoding) {
  // Dropping the sign bit pairs the encodings by width: 5 gives 5 >> 1 = 2, so 1 << 2 = 4 bytes.
  const unsigned width = 1u << ((encoding & 7) >> 1);
  // The unsigned conversion keeps the two's complement pattern, so -2 in encoding 2 is written as
  // FF FE.
  const auto raw = static_cast<unsigned __int128>(value);
  for (unsigned i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(raw >> (8 * i)));
}

bool is_indexed(TypeKind kind) {
  return kind == TypeKind::Choice || kind == TypeKind::Enum || kind == TypeKind::Struct;
}

bool has_member_types(TypeKind kind) { return kind == TypeKind::Choice || kind == TypeKind::Struct; }

// Shares no kind with is_indexed(), so bit 7 of the type byte has one meaning per kind: fixed
// length here, implicit indices there.
bool may_be_fixed(TypeKind kind) {
  return kind == TypeKind::Array || kind == TypeKind::BitArray || kind == TypeKind::Blob;
}

// `fixed` comes from the caller instead of range.fixed, so a kind without a fixed form gets the
// range form even when range.fixed is set.
void put_range(std::vector<std::uint8_t>& out, const RangeDesc& range, bool fixed) {
  out.push_back(range.encoding);
  if (fixed) {
    put_integer(out, range.fixed_value, range.encoding);
    return;
  }
  // Eight bits with the flag set give 0x88; a bit count above 127 loses its top bit.
  out.push_back(static_cast<std::uint8_t>((range.bits & 0x7F) | (range.flag ? 0x80 : 0)));
  put_integer(out, range.min, range.encoding);
  put_integer(out, range.max, range.encoding);
}

std::vector<std::uint8_t> encode_record(const TypeDesc& type) {
  // Raw bytes replace the record only; the type's names still go into the string region.
  if (type.raw_record) return *type.raw_record;
  std::vector<std::uint8_t> out;
  const bool fixed = may_be_fixed(type.kind) && type.range.fixed;
  const bool bit7 = fixed || (is_indexed(type.kind) && type.implicit_indices);
  out.push_back(
      static_cast<std::uint8_t>((static_cast<unsigned>(type.kind) + 1) | (type.flag6 ? 0x40 : 0) | (bit7 ? 0x80 : 0)));
  switch (type.kind) {
    case TypeKind::Bool:
    case TypeKind::FourCc:
    case TypeKind::Void:
    case TypeKind::Float32:
    case TypeKind::Float64: break;
    case TypeKind::Optional:
    case TypeKind::Alias: put_u32(out, type.target); break;
    case TypeKind::Array:
      put_range(out, type.range, fixed);
      put_u32(out, type.target);
      break;
    case TypeKind::ByteString:
    case TypeKind::BitArray:
    case TypeKind::Blob:
    case TypeKind::Integer:
    case TypeKind::String: put_range(out, type.range, fixed); break;
    case TypeKind::Choice:
    case TypeKind::Enum:
    case TypeKind::Struct:
      // Never the fixed form: for these kinds bit 7 already stands for implicit indices.
      put_range(out, type.range, false);
      if (!type.implicit_indices) {
        out.push_back(type.count_encoding);
        // The count has its own encoding, which must be wide enough for the member count; indices
        // use the range's encoding.
        put_integer(out, static_cast<Int128>(type.members.size()), type.count_encoding);
        for (const auto& member : type.members) put_integer(out, member.index, type.range.encoding);
      }
      // Type ids follow as a separate run after all indices, and are written for implicit indices
      // too, so `members` must then hold one entry per index: four for a range of 0 to 3.
      if (has_member_types(type.kind)) {
        for (const auto& member : type.members) put_u32(out, member.type_id);
      }
      break;
  }
  return out;
}

// build() asks this both when sizing the string records and when writing them; the answers must
// agree or every literal offset shifts.
bool has_string_record(const TypeDesc& type) {
  if (type.name) return true;
  for (const auto& member : type.members) {
    if (member.name) return true;
  }
  return false;
}

}  // namespace

std::uint32_t BlobBuilder::add(TypeDesc type) {
  types_.push_back(std::move(type));
  return static_cast<std::uint32_t>(types_.size() - 1);
}

void BlobBuilder::set(std::uint32_t type_id, TypeDesc type) {
  if (type_id >= types_.size()) {
    std::fprintf(stderr, "metadata builder: set() of type id %u that was never added\n", type_id);
    std::abort();
  }
  types_[type_id] = std::move(type);
}

std::uint32_t BlobBuilder::size() const { return static_cast<std::uint32_t>(types_.size()); }

void BlobBuilder::set_header_word(std::uint32_t word) { header_word_ = word; }

// The reference points into the type list, so a later add() may invalidate it. An unknown id
// throws std::out_of_range.
const TypeDesc& BlobBuilder::type(std::uint32_t type_id) const { return types_.at(type_id); }

std::vector<std::uint8_t> BlobBuilder::dump_record(std::uint32_t type_id) const {
  return encode_record(types_.at(type_id));
}

std::vector<std::uint8_t> BlobBuilder::build() const {
  const std::size_t n = types_.size();
  std::vector<std::vector<std::uint8_t>> records;
  records.reserve(n);
  std::size_t dump_size = 0;
  for (const auto& type : types_) {
    records.push_back(encode_record(type));
    dump_size += records.back().size();
  }

  // String records: the type name's word, then one word per member.
  std::size_t words = 0;
  for (const auto& type : types_) {
    if (has_string_record(type)) words += 1 + type.members.size();
  }
  // Five header words take 20 bytes. With two types, 4 bytes of records and one string word, the
  // regions start at 28, 32, 40 and 44.
  const std::size_t dump_region = 20 + 4 * n;
  const std::size_t string_table = dump_region + dump_size;
  const std::size_t string_region = string_table + 4 * n;
  const std::size_t literal_area = string_region + 4 * words;

  // Type names are written before member names: the parser takes the literal
  // area to start at the smallest type-name offset, so the first literal must
  // be a type name.
  std::vector<std::uint8_t> literals;
  auto place = [&](const std::string& text) {
    // Taken before the text is appended, so it marks the literal's first byte. Equal names are
    // stored again, not shared.
    const auto offset = static_cast<std::uint32_t>(literal_area + literals.size());
    literals.insert(literals.end(), text.begin(), text.end());
    literals.push_back(0);
    return offset;
  };
  // 0 can mean "no name" because literals lie beyond the header.
  std::vector<std::uint32_t> name_offsets(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (types_[i].name) name_offsets[i] = place(*types_[i].name);
  }

  std::vector<std::uint8_t> string_records;
  std::vector<std::uint32_t> string_offsets(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& type = types_[i];
    if (!has_string_record(type)) continue;
    string_offsets[i] = static_cast<std::uint32_t>(string_region + string_records.size());
    put_u32(string_records, name_offsets[i]);
    for (const auto& member : type.members) put_u32(string_records, member.name ? place(*member.name) : 0);
  }

  std::vector<std::uint8_t> blob;
  blob.reserve(literal_area + literals.size());
  put_u32(blob, 7);
  put_u32(blob, header_word_);
  put_u32(blob, static_cast<std::uint32_t>(n));
  put_u32(blob, static_cast<std::uint32_t>(dump_size));
  // Covers string records and literals, but not the string offset table before them.
  put_u32(blob, static_cast<std::uint32_t>(string_records.size() + literals.size()));
  // Records are packed without padding, so each offset is the previous one plus that record's
  // size.
  std::size_t offset = dump_region;
  for (const auto& record : records) {
    put_u32(blob, static_cast<std::uint32_t>(offset));
    offset += record.size();
  }
  for (const auto& record : records) blob.insert(blob.end(), record.begin(), record.end());
  for (std::uint32_t string_offset : string_offsets) put_u32(blob, string_offset);
  blob.insert(blob.end(), string_records.begin(), string_records.end());
  blob.insert(blob.end(), literals.begin(), literals.end());
  return blob;
}

}  // namespace metadata_builder
