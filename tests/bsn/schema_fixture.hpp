/*
 * Supplies the schema, its parsed form and matching sample values that the codec tests share. A
 * builder lays out the types, parse turns its bytes into metadata, and the values are then encoded
 * or decoded by type id. The Id enum, the order of the add calls and the order of the pushed
 * values must agree, because all three are tied together only by position. A type added in one
 * place needs the same place in the other two.
 */
#pragma once

// A small schema with one type of every kind, for the codec tests.

#include <gtest/gtest.h>

#include <memory>

#include "bsn/codec.hpp"
#include "metadata_builder/type_descs.hpp"

namespace bsn_test {

using namespace metadata_builder;
using Bytes = std::vector<std::uint8_t>;

// Each enumerator equals the id that the builder assigns, so kEither is 6 and error texts show it
// as #6. kTypeCount has to stay last, as loops over all types end there.
enum Id : std::uint32_t {
  kCount,
  kFlag,
  kCounts,
  kData,
  kBits,
  kDigest,
  kEither,
  kColour,
  kCode,
  kNothing,
  kMaybeCount,
  kSingle,
  kDouble,
  kEverything,
  kText,
  kCountAlias,
  kTypeCount
};

inline BlobBuilder every_kind_builder() {
  BlobBuilder b;
  b.add(integer_type("Count", range(8, 0, 255)));
  b.add(simple_type(TypeKind::Bool, "Flag"));
  b.add(wrapper_type(TypeKind::Array, "Counts", kCount, range(3, 0, 7)));
  b.add(ranged_type(TypeKind::ByteString, "Data", range(4, 0, 15)));
  b.add(ranged_type(TypeKind::BitArray, "Bits", range(5, 0, 31)));
  b.add(ranged_type(TypeKind::Blob, "Digest", fixed_length(4)));
  // Indices 1 and 2 fit the range but are left undeclared, which the tests use to provoke
  // refusals.
  b.add(indexed_type(TypeKind::Choice, "Either", range(2, 0, 3), {{0, "number", kCount}, {3, "flag", kFlag}}));
  b.add(indexed_type(TypeKind::Enum, "Colour", range(3, -1, 5), {{-1, "none", 0}, {4, "red", 0}}));
  b.add(simple_type(TypeKind::FourCc, "Code"));
  b.add(simple_type(TypeKind::Void, "Nothing"));
  b.add(wrapper_type(TypeKind::Optional, "MaybeCount", kCount));
  b.add(simple_type(TypeKind::Float32, "Single"));
  b.add(simple_type(TypeKind::Float64, "Double"));
  std::vector<std::pair<std::optional<std::string>, std::uint32_t>> members;
  // The struct takes every other type as a member, including Text and CountAlias, whose ids are
  // used before they are added. It skips itself, since a struct that directly contains itself
  // would never end.
  for (std::uint32_t id = 0; id < kTypeCount; ++id) {
    if (id == kEverything) continue;
    members.emplace_back(std::string("m_") + std::to_string(id), id);
  }
  members[1].first = std::nullopt;  // one member the schema leaves unnamed
  b.add(struct_type("Everything", members));
  b.add(ranged_type(TypeKind::String, "Text", range(5, 0, 10)));
  b.add(wrapper_type(TypeKind::Alias, "CountAlias", kCount));
  return b;
}

// The fatal assertions of gtest work only in functions that return void, so a parse error is
// recorded with ADD_FAILURE.
inline metadata::ProtocolMetadata parse(const BlobBuilder& b) {
  auto m = metadata::ProtocolMetadata::parse(std::make_shared<const Bytes>(b.build()));
  if (!m) ADD_FAILURE() << m.error();
  return std::move(m).value();
}

// One value of each type of every_kind_builder(), in type id order.
inline std::vector<bsn::BsnValue> every_kind_values() {
  using bsn::BsnValue;
  std::vector<BsnValue> v;
  v.push_back(BsnValue::integer(200));
  v.push_back(BsnValue::boolean(true));
  v.push_back(BsnValue::array({BsnValue::integer(1), BsnValue::integer(2), BsnValue::integer(255)}));
  v.push_back(BsnValue::bytes({0xDE, 0xAD}));
  // Eleven bits are the eight of 0xFF and the low three of 0x05; the bits above them are zero.
  v.push_back(BsnValue::bit_array(bsn::BsnBitArray{{0xFF, 0x05}, 11}));
  v.push_back(BsnValue::bytes({1, 2, 3, 4}));
  v.push_back(BsnValue::choice(3, BsnValue::boolean(false)));
  v.push_back(BsnValue::integer(-1));
  v.push_back(BsnValue::four_cc(0x53320000));
  v.push_back(BsnValue());
  v.push_back(BsnValue::some(BsnValue::integer(7)));
  v.push_back(BsnValue::float32(-1.5F));
  v.push_back(BsnValue::float64(3.141592653589793));
  v.push_back(BsnValue());  // placeholder for the struct, filled below
  v.push_back(BsnValue::string("héllo wörld"));
  v.push_back(BsnValue::integer(9));
  // Field names are views: they need storage that outlives the values.
  static const std::vector<std::string> kNames = [] {
    std::vector<std::string> names;
    for (std::uint32_t id = 0; id < kTypeCount; ++id) names.push_back("m_" + std::to_string(id));
    return names;
  }();
  bsn::BsnStruct everything{kEverything, {}};
  // The member index falls behind the type id once the struct is skipped: Text has id 14 but index
  // 13. Names follow the id, so it is called m_14.
  for (std::uint32_t id = 0, index = 0; id < kTypeCount; ++id) {
    if (id == kEverything) continue;
    std::optional<std::string_view> name;
    // Member 1 must stay unnamed as in the builder, or the decoded struct would not compare equal.
    if (index != 1) name = kNames[id];
    everything.fields.push_back(bsn::BsnField{index++, name, v[id]});
  }
  v[kEverything] = BsnValue::structure(everything);
  return v;
}

}  // namespace bsn_test
