#pragma once

// A type's structure read in place from the blob. It makes the same checks,
// in the same order, as ProtocolMetadata::shape and fails the same way, but
// copies nothing: names and member lists stay in the blob and are read on
// demand. The codec walks the type tree through it at every level, so this is
// what keeps a decode from allocating per type.
//
// A ShapeView points into the metadata's blob and must not outlive the
// ProtocolMetadata that made it.

#include <cstdint>
#include <optional>
#include <string_view>

#include "metadata/offset_tables.hpp"
#include "metadata/type_metadata.hpp"

namespace metadata {

class ProtocolMetadata;

namespace detail {
// A validated string kept by a view; a null data pointer means absent.
// Trivial on purpose: a view leaves the slots it does not fill uninitialised.
struct KeptString {
  const char* data;
  std::size_t size;
};

// A stored integer of encoding 0..7 whose bytes are known to be there.
// Example: load_integer({0xFF}, 0) == -1 and load_integer({0xFF}, 1) == 255.
inline Int128 load_integer(const std::uint8_t* p, std::uint8_t encoding) {
  std::uint64_t raw;
  switch (encoding >> 1) {
    case 0: raw = p[0]; break;
    case 1: raw = (std::uint64_t{p[0]} << 8) | p[1]; break;
    case 2: raw = load_be32(p); break;
    default: raw = (std::uint64_t{load_be32(p)} << 32) | load_be32(p + 4); break;
  }
  if ((encoding & 1) != 0) return static_cast<Int128>(raw);
  // Signed: sign-extend from the encoding's width.
  const unsigned shift = 64 - (8u << (encoding >> 1));
  return static_cast<Int128>(static_cast<std::int64_t>(raw << shift) >> shift);
}
}  // namespace detail

class ShapeView {
 public:
  TypeKind kind() const { return kind_; }
  std::uint32_t type_id() const { return type_id_; }
  const std::optional<IntegerRange>& range() const { return range_; }
  std::uint8_t integer_encoding() const { return encoding_; }
  const std::optional<std::uint32_t>& target() const { return target_; }
  bool flag7() const { return flag7_; }
  bool flag6() const { return flag6_; }
  const std::optional<std::string_view>& name() const { return name_; }

  // Declared indices of Choice, Enum and Struct (0 for other kinds).
  std::size_t member_count() const { return count_; }
  Int128 declared_index(std::size_t position) const {
    if (implicit_) return range_->min + static_cast<Int128>(position);
    return detail::load_integer(record_ + indices_at_ + position * (1u << (encoding_ >> 1)), encoding_);
  }
  // Choice and Struct only.
  std::uint32_t member_type(std::size_t position) const { return load_be32(record_ + ids_at_ + 4 * position); }
  std::optional<std::string_view> member_name(std::size_t position) const {
    if (position + 1 >= word_count_) return std::nullopt;
    if (position + 1 >= kKeptNames) return far_member_name(position);
    const detail::KeptString kept = names_[position + 1];
    if (kept.data == nullptr) return std::nullopt;
    return std::string_view(kept.data, kept.size);
  }
  // The first declared position whose index equals `index`.
  std::optional<std::size_t> position_of(Int128 index) const;

  // The owned form. Example: for an Enum of indices 0..2 the shape lists
  // declared_indices {0, 1, 2} and no member type ids.
  TypeShape to_shape() const;

 private:
  friend class ProtocolMetadata;

  std::optional<std::string_view> far_member_name(std::size_t position) const;

  TypeKind kind_ = TypeKind::Void;
  std::uint32_t type_id_ = 0;
  std::optional<IntegerRange> range_;
  std::uint8_t encoding_ = 0;
  std::optional<std::uint32_t> target_;
  bool flag7_ = false;
  bool flag6_ = false;
  std::optional<std::string_view> name_;

  const std::uint8_t* blob_ = nullptr;
  std::size_t blob_size_ = 0;
  // The first strings of the type, as validated when the view was made (a
  // null data pointer: absent); later ones are found again on demand.
  static constexpr std::size_t kKeptNames = 12;
  detail::KeptString names_[kKeptNames];

  const std::uint8_t* record_ = nullptr;
  const std::uint8_t* words_ = nullptr;  // the type's string record
  std::size_t word_count_ = 0;
  bool implicit_ = false;       // indices run from the range's min
  std::size_t indices_at_ = 0;  // explicit list: position in the record
  std::size_t ids_at_ = 0;      // member type ids: position in the record
  std::size_t count_ = 0;
};

}  // namespace metadata
