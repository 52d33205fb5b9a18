#include "metadata/shape_view.hpp"

#include <cstring>

#include <fmt/format.h>

#include "metadata/protocol_metadata.hpp"
#include "metadata/record_readers.hpp"

namespace metadata {

using error::Error;
using error::fail;

namespace {

// Larger implicit index spans than this would let a metadata file demand
// billions of members; explicit counts have the same bound.
constexpr Int128 kMaxIndexCount = 1'000'000;

// A stored integer read without checks, for records already validated.
Int128 load_integer(const std::uint8_t* p, std::uint8_t encoding) {
  const unsigned width = encoding_width(encoding);
  unsigned __int128 raw = 0;
  for (unsigned i = 0; i < width; ++i) raw = (raw << 8) | p[i];
  if ((encoding & 1) == 0 && (p[0] & 0x80) != 0) {
    raw |= ~static_cast<unsigned __int128>(0) << (8 * width);
  }
  return static_cast<Int128>(raw);
}

bool has_indices(TypeKind kind) {
  return kind == TypeKind::Choice || kind == TypeKind::Enum || kind == TypeKind::Struct;
}

bool has_member_types(TypeKind kind) { return kind == TypeKind::Choice || kind == TypeKind::Struct; }

}  // namespace

Int128 ShapeView::declared_index(std::size_t position) const {
  if (implicit_) return range_->min + static_cast<Int128>(position);
  return load_integer(record_ + indices_at_ + position * encoding_width(encoding_), encoding_);
}

std::uint32_t ShapeView::member_type(std::size_t position) const {
  return load_be32(record_ + ids_at_ + 4 * position);
}

std::optional<std::string_view> ShapeView::member_name(std::size_t position) const {
  if (position + 1 >= word_count_) return std::nullopt;
  const std::uint32_t offset = load_be32(words_ + 4 * (position + 1));
  if (offset == 0) return std::nullopt;
  // Validated when the view was made: in the literal area and NUL-terminated.
  const char* text = reinterpret_cast<const char*>(blob_ + offset);
  return std::string_view(text, std::strlen(text));
}

std::optional<std::size_t> ShapeView::position_of(Int128 index) const {
  if (implicit_) {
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
  if (has_member_types(kind_)) {
    shape.member_type_ids.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) shape.member_type_ids.push_back(member_type(i));
  }
  return shape;
}

error::Result<ShapeView> ProtocolMetadata::shape_view(std::uint32_t type_id) const {
  auto raw = raw_type(type_id);
  if (!raw) return fail(std::move(raw.error()));
  const std::span<const std::uint8_t> record = raw->record;
  const std::uint8_t tag = record[0] & 0x3F;
  if (tag < 1 || tag > 16) return fail(Error::metadata(fmt::format("unknown BSN type tag {}", tag)));

  ShapeView view;
  view.kind_ = static_cast<TypeKind>(tag - 1);
  view.type_id_ = type_id;
  view.flag7_ = (record[0] & 0x80) != 0;
  view.flag6_ = (record[0] & 0x40) != 0;
  view.blob_ = blob_->data();
  view.blob_size_ = blob_->size();
  view.record_ = record.data();
  view.words_ = raw->words.data();
  view.word_count_ = raw->words.size() / 4;
  if (view.word_count_ > 0) {
    const std::uint32_t offset = load_be32(view.words_);
    if (offset != 0) {
      const char* text = reinterpret_cast<const char*>(view.blob_ + offset);
      view.name_ = std::string_view(text, std::strlen(text));
    }
  }

  std::size_t p = 1;
  switch (view.kind_) {
    case TypeKind::Bool:
    case TypeKind::FourCc:
    case TypeKind::Void:
    case TypeKind::Float32:
    case TypeKind::Float64:
      break;
    case TypeKind::Optional:
    case TypeKind::Alias: {
      auto target = read_u32(record, 1);
      if (!target) return fail(std::move(target.error()));
      view.target_ = target->first;
      p = target->second;
      break;
    }
    default: {
      const bool fixed_form = view.flag7_ && (view.kind_ == TypeKind::Array ||
                                              view.kind_ == TypeKind::BitArray ||
                                              view.kind_ == TypeKind::Blob);
      auto range = read_integer_range(record, fixed_form);
      if (!range) return fail(std::move(range.error()));
      view.range_ = range->first;
      view.encoding_ = record[1];
      p = range->second;
      if (view.kind_ == TypeKind::Array) {
        auto element = read_u32(record, p);
        if (!element) return fail(std::move(element.error()));
        view.target_ = element->first;
        p = element->second;
      }
      break;
    }
  }

  if (has_indices(view.kind_)) {
    if (view.flag7_) {
      const Int128 min = view.range_->min;
      const Int128 max = view.range_->max;
      const Int128 count = max < min ? 0 : max - min + 1;
      if (count > kMaxIndexCount) return fail(Error::metadata("indexed-type count is unreasonable"));
      view.implicit_ = true;
      view.count_ = static_cast<std::size_t>(count);
    } else {
      if (p >= record.size()) return fail(Error::metadata("indexed-type count encoding is missing"));
      const std::uint8_t count_encoding = record[p];
      if (count_encoding != 1 && count_encoding != 3 && count_encoding != 5 && count_encoding != 7) {
        return fail(Error::metadata(
            fmt::format("unsupported indexed-type count encoding {}", count_encoding)));
      }
      auto count = read_bsn_integer(record, p + 1, count_encoding);
      if (!count) return fail(std::move(count.error()));
      if (count->first > kMaxIndexCount) return fail(Error::metadata("indexed-type count is unreasonable"));
      view.count_ = static_cast<std::size_t>(count->first);
      p = count->second;
      // The whole list at once: failing here is what reading it index by
      // index would report at its first missing byte.
      view.indices_at_ = p;
      const std::size_t list = view.count_ * encoding_width(view.encoding_);
      if (record.size() - p < list) return fail(Error::metadata("integer metadata is truncated"));
      p += list;
    }
    if (has_member_types(view.kind_)) {
      view.ids_at_ = p;
      if (record.size() - p < 4 * view.count_) return fail(Error::metadata("u32 metadata is truncated"));
      p += 4 * view.count_;
    }
  }

  if (record.size() != p) {
    return fail(Error::metadata(fmt::format("{} dump record for type {} has {} unparsed bytes",
                                            type_kind_name(view.kind_), type_id, record.size() - p)));
  }
  return view;
}

error::Result<TypeShape> ProtocolMetadata::shape(std::uint32_t type_id) const {
  auto view = shape_view(type_id);
  if (!view) return fail(std::move(view.error()));
  return view->to_shape();
}

}  // namespace metadata
