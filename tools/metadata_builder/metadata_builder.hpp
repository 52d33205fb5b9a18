#pragma once

// Writes protocol metadata blobs from type descriptions. The shipped schema
// generator and the tests' small schemas both go through this one builder,
// so the blob layout is written in exactly one place.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "error/int128.hpp"
#include "metadata/type_kind.hpp"

namespace metadata_builder {

using error::Int128;
using metadata::TypeKind;

// How one integer range is stored in a dump record.
struct RangeDesc {
  std::uint8_t encoding = 7;  // 0..7: width 1/1/2/2/4/4/8/8 bytes, signed when even
  bool fixed = false;         // fixed form (Array, BitArray, Blob with type-byte bit 7)
  Int128 fixed_value = 0;     // the fixed length when `fixed`
  std::uint8_t bits = 0;      // range form: bit count 0..127
  Int128 min = 0;
  Int128 max = 0;
  bool flag = false;  // top bit of the control byte; carried, never interpreted
};

// One declared member of a Struct or Choice, or one declared index of an Enum
// (an Enum member has no type).
struct MemberDesc {
  Int128 index = 0;
  std::optional<std::string> name;
  std::uint32_t type_id = 0;
};

// One type. Fields that do not apply to the kind are ignored.
struct TypeDesc {
  TypeKind kind = TypeKind::Void;
  // Absent: the type has no name. A type with neither a name nor a named
  // member gets string table entry 0 (no string record); one with named
  // members only gets a record whose first word is 0.
  std::optional<std::string> name;
  RangeDesc range;                  // Array, ByteString, BitArray, Blob, Choice, Enum, Integer, Struct, String
  std::vector<MemberDesc> members;  // Choice, Enum, Struct, in declared order
  // Choice/Enum/Struct: declare every index from range.min to range.max
  // (type-byte bit 7) instead of an explicit list; `members` then supplies
  // names and type ids position by position.
  bool implicit_indices = false;
  std::uint8_t count_encoding = 5;  // explicit index count: 1, 3, 5 or 7
  std::uint32_t target = 0;         // Array element, Optional or Alias target
  bool flag6 = false;               // type-byte bit 6; carried, never interpreted
  // Written instead of the record the fields above describe, for
  // deliberately broken types (a bad tag, a truncated range, extra bytes).
  std::optional<std::vector<std::uint8_t>> raw_record;
};

class BlobBuilder {
 public:
  // Appends a type and returns its type id (ids are assigned in order from 0).
  std::uint32_t add(TypeDesc type);

  // Replaces a type added earlier; lets a generator reserve ids for forward
  // references before it knows the whole description.
  void set(std::uint32_t type_id, TypeDesc type);

  std::uint32_t size() const;

  // The header word at offset 4, carried through without interpretation.
  void set_header_word(std::uint32_t word);

  // The complete blob: header, dump offset table, dump region, string offset
  // table, string region (string records first, then the literals, the first
  // literal being a type name so the literal area starts where it should).
  std::vector<std::uint8_t> build() const;

  // The dump record of one type exactly as build() would write it; tests use
  // it to splice deliberately broken records into a blob.
  std::vector<std::uint8_t> dump_record(std::uint32_t type_id) const;

  // The type added or set under this id.
  const TypeDesc& type(std::uint32_t type_id) const;

 private:
  std::vector<TypeDesc> types_;
  std::uint32_t header_word_ = 0;
};

}  // namespace metadata_builder
