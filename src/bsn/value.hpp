#pragma once

// One value of the bit-packed protocol (module bsn::value): a plain owned
// tree. The codec decodes bits into it and encodes it back; request builders
// assemble it and record decoders pick fields out of it by name.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "error/int128.hpp"

namespace bsn {

using error::Int128;

class BsnValue;
struct BsnField;

// Bit i of the array is bit i mod 8 of byte i div 8; data holds at least
// ceil(bit_count / 8) bytes.
struct BsnBitArray {
  std::vector<std::uint8_t> data;
  std::uint64_t bit_count = 0;
  friend bool operator==(const BsnBitArray&, const BsnBitArray&) = default;
};

struct BsnStruct {
  std::uint32_t type_id = 0;  // as decoded; the encoder does not look at it
  std::vector<BsnField> fields;

  // The first field whose name is present and equal (case-sensitive).
  // Example: in {a: 1, a: 2}, get("a") is the field holding 1.
  const BsnField* get(std::string_view name) const;

  friend bool operator==(const BsnStruct&, const BsnStruct&);
};

// An optional value: absent, or one owned value.
class BsnOptional {
 public:
  BsnOptional() = default;
  explicit BsnOptional(BsnValue value);
  BsnOptional(const BsnOptional& other);
  BsnOptional(BsnOptional&&) noexcept = default;
  BsnOptional& operator=(const BsnOptional& other);
  BsnOptional& operator=(BsnOptional&&) noexcept = default;
  ~BsnOptional();

  bool has_value() const { return value_ != nullptr; }
  const BsnValue* get() const { return value_.get(); }
  BsnValue* get() { return value_.get(); }

  friend bool operator==(const BsnOptional& a, const BsnOptional& b);

 private:
  std::unique_ptr<BsnValue> value_;
};

// A choice: the declared index of the alternative and its value.
class BsnChoice {
 public:
  BsnChoice(Int128 index, BsnValue value);
  BsnChoice(const BsnChoice& other);
  BsnChoice(BsnChoice&&) noexcept = default;
  BsnChoice& operator=(const BsnChoice& other);
  BsnChoice& operator=(BsnChoice&&) noexcept = default;
  ~BsnChoice();

  Int128 index() const { return index_; }
  const BsnValue& value() const { return *value_; }
  BsnValue& value() { return *value_; }

  friend bool operator==(const BsnChoice& a, const BsnChoice& b);

 private:
  Int128 index_;
  std::unique_ptr<BsnValue> value_;  // never null
};

class BsnValue {
 public:
  // The thirteen kinds, in this order. Enums of the schema are Integer.
  enum class Kind : std::uint8_t {
    Void,
    Bool,
    Integer,
    FourCc,
    Float32,
    Float64,
    Bytes,
    String,
    BitArray,
    Array,
    Optional,
    Choice,
    Struct,
  };

  // Void. Written out rather than defaulted, so that a value made in place
  // (a field or an element the decoder is about to fill) is not zeroed whole
  // first: value-initialising an aggregate of defaulted members zeroes it.
  // Defined below BsnField, as the factories are.
  BsnValue() noexcept;
  // The factories are defined below BsnField: building a value instantiates
  // the destructor of std::vector<BsnField>, which needs the complete type.
  static BsnValue boolean(bool value);
  static BsnValue integer(Int128 value);
  static BsnValue four_cc(std::uint32_t code);
  static BsnValue float32(float value);
  static BsnValue float64(double value);
  static BsnValue bytes(std::vector<std::uint8_t> data);
  static BsnValue string(std::string text);
  static BsnValue bit_array(BsnBitArray bits);
  static BsnValue array(std::vector<BsnValue> values);
  static BsnValue none();
  static BsnValue some(BsnValue value);
  static BsnValue choice(Int128 index, BsnValue value);
  static BsnValue structure(BsnStruct value);

  // The same kinds made in place, for the decoder filling the value it has
  // just made: no temporary and no move of the variant per value.
  // Defined below BsnField, as the factories are.
  void set_boolean(bool value);
  void set_integer(Int128 value);
  void set_four_cc(std::uint32_t code);
  void set_float32(float value);
  void set_float64(double value);
  void set_bytes(std::vector<std::uint8_t> data);
  void set_string(std::string text);
  void set_none();
  // An empty array, whose elements the caller then adds.
  std::vector<BsnValue>& set_array();
  // A present optional holding Void, or a choice of the index holding Void;
  // the caller then fills the inner value.
  BsnValue& set_some();
  BsnValue& set_choice(Int128 index);
  // An empty struct of the type, whose fields the caller then adds.
  BsnStruct& set_struct(std::uint32_t type_id);

  Kind kind() const { return static_cast<Kind>(storage_.index()); }

  // The payload when the value is of that kind, else null.
  const bool* as_bool() const { return std::get_if<1>(&storage_); }
  const Int128* as_integer() const { return std::get_if<2>(&storage_); }
  const std::uint32_t* as_four_cc() const { return std::get_if<3>(&storage_); }
  const float* as_float32() const { return std::get_if<4>(&storage_); }
  const double* as_float64() const { return std::get_if<5>(&storage_); }
  const std::vector<std::uint8_t>* as_bytes() const { return std::get_if<6>(&storage_); }
  const std::string* as_string() const { return std::get_if<7>(&storage_); }
  const BsnBitArray* as_bit_array() const { return std::get_if<8>(&storage_); }
  const std::vector<BsnValue>* as_array() const { return std::get_if<9>(&storage_); }
  const BsnOptional* as_optional() const { return std::get_if<10>(&storage_); }
  const BsnChoice* as_choice() const { return std::get_if<11>(&storage_); }
  const BsnStruct* as_struct() const { return std::get_if<12>(&storage_); }
  BsnStruct* as_struct() { return std::get_if<12>(&storage_); }

  friend bool operator==(const BsnValue& a, const BsnValue& b) { return a.storage_ == b.storage_; }

 private:
  using Storage = std::variant<std::monostate, bool, Int128, std::uint32_t, float, double, std::vector<std::uint8_t>,
                               std::string, BsnBitArray, std::vector<BsnValue>, BsnOptional, BsnChoice, BsnStruct>;

  explicit BsnValue(Storage storage);

  Storage storage_;
};

// A field's name is not copied: it refers to the member name in the
// metadata's blob (or to a literal), so a value must not outlive the
// metadata it was decoded or built with.
struct BsnField {
  Int128 index = 0;                      // the member's declared index in its struct type
  std::optional<std::string_view> name;  // absent for a member the schema leaves unnamed
  BsnValue value;
  friend bool operator==(const BsnField&, const BsnField&) = default;
};

inline BsnValue::BsnValue() noexcept {}
inline BsnValue::BsnValue(Storage storage) : storage_(std::move(storage)) {}
inline BsnValue BsnValue::boolean(bool value) { return BsnValue(Storage(std::in_place_index<1>, value)); }
inline BsnValue BsnValue::integer(Int128 value) { return BsnValue(Storage(std::in_place_index<2>, value)); }
inline BsnValue BsnValue::four_cc(std::uint32_t code) { return BsnValue(Storage(std::in_place_index<3>, code)); }
inline BsnValue BsnValue::float32(float value) { return BsnValue(Storage(std::in_place_index<4>, value)); }
inline BsnValue BsnValue::float64(double value) { return BsnValue(Storage(std::in_place_index<5>, value)); }
inline BsnValue BsnValue::bytes(std::vector<std::uint8_t> data) {
  return BsnValue(Storage(std::in_place_index<6>, std::move(data)));
}
inline BsnValue BsnValue::string(std::string text) {
  return BsnValue(Storage(std::in_place_index<7>, std::move(text)));
}
inline BsnValue BsnValue::bit_array(BsnBitArray bits) {
  return BsnValue(Storage(std::in_place_index<8>, std::move(bits)));
}
inline BsnValue BsnValue::array(std::vector<BsnValue> values) {
  return BsnValue(Storage(std::in_place_index<9>, std::move(values)));
}
inline BsnValue BsnValue::none() { return BsnValue(Storage(std::in_place_index<10>)); }
inline void BsnValue::set_boolean(bool value) { storage_.emplace<1>(value); }
inline void BsnValue::set_integer(Int128 value) { storage_.emplace<2>(value); }
inline void BsnValue::set_four_cc(std::uint32_t code) { storage_.emplace<3>(code); }
inline void BsnValue::set_float32(float value) { storage_.emplace<4>(value); }
inline void BsnValue::set_float64(double value) { storage_.emplace<5>(value); }
inline void BsnValue::set_bytes(std::vector<std::uint8_t> data) { storage_.emplace<6>(std::move(data)); }
inline void BsnValue::set_string(std::string text) { storage_.emplace<7>(std::move(text)); }
inline void BsnValue::set_none() { storage_.emplace<10>(); }
inline std::vector<BsnValue>& BsnValue::set_array() { return storage_.emplace<9>(); }
inline BsnStruct& BsnValue::set_struct(std::uint32_t type_id) {
  BsnStruct& made = storage_.emplace<12>();
  made.type_id = type_id;
  return made;
}
inline BsnValue BsnValue::structure(BsnStruct value) {
  return BsnValue(Storage(std::in_place_index<12>, std::move(value)));
}

// Debug texts, all on one line.
// Example: Struct(BsnStruct { type_id: 7, fields: [BsnField { index: 0,
// name: Some("m_id"), value: Integer(5) }] }).
std::string debug_text(const BsnValue& value);
std::string debug_text(const BsnStruct& value);
std::string debug_text(const BsnField& value);
std::string debug_text(const BsnBitArray& value);

std::ostream& operator<<(std::ostream& out, const BsnValue& value);
std::ostream& operator<<(std::ostream& out, const BsnStruct& value);
std::ostream& operator<<(std::ostream& out, const BsnField& value);
std::ostream& operator<<(std::ostream& out, const BsnBitArray& value);

}  // namespace bsn

template <>
struct fmt::formatter<bsn::BsnValue> : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(const bsn::BsnValue& value, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(bsn::debug_text(value), ctx);
  }
};
