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

#include "metadata/type_metadata.hpp"

namespace metadata {

class ProtocolMetadata;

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
  Int128 declared_index(std::size_t position) const;
  // Choice and Struct only.
  std::uint32_t member_type(std::size_t position) const;
  std::optional<std::string_view> member_name(std::size_t position) const;
  // The first declared position whose index equals `index`.
  std::optional<std::size_t> position_of(Int128 index) const;

  // The owned form. Example: for an Enum of indices 0..2 the shape lists
  // declared_indices {0, 1, 2} and no member type ids.
  TypeShape to_shape() const;

 private:
  friend class ProtocolMetadata;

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
  const std::uint8_t* record_ = nullptr;
  const std::uint8_t* words_ = nullptr;  // the type's string record
  std::size_t word_count_ = 0;
  bool implicit_ = false;      // indices run from the range's min
  std::size_t indices_at_ = 0;  // explicit list: position in the record
  std::size_t ids_at_ = 0;      // member type ids: position in the record
  std::size_t count_ = 0;
};

}  // namespace metadata
