/*
 * Gives the recursive value types their copying and comparison, and turns a value tree into one
 * line of debug text. An optional or a choice owns its inner value through a unique_ptr, so
 * copying one copies the whole subtree and comparing two goes by content rather than by address.
 * For text, debug_text and the stream operators go through text_of, which hands one growing string
 * to the append overloads. These call each other down the tree, from value to struct to field and
 * back to value, and write at the string's end, so the order of the calls is the order of the
 * output.
 */
#include "bsn/value.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>

#include "metadata/utf8.hpp"

namespace bsn {

BsnOptional::BsnOptional(BsnValue value) : value_(std::make_unique<BsnValue>(std::move(value))) {}
// An empty optional copies to an empty one; the pointer is tested because there is then nothing to
// dereference.
BsnOptional::BsnOptional(const BsnOptional& other)
    : value_(other.value_ ? std::make_unique<BsnValue>(*other.value_) : nullptr) {}
BsnOptional& BsnOptional::operator=(const BsnOptional& other) {
  // The copy is made before the old value is freed, so `other` may even sit inside the value being
  // replaced.
  if (this != &other) value_ = other.value_ ? std::make_unique<BsnValue>(*other.value_) : nullptr;
  return *this;
}
// Defaulted here, where BsnValue is complete, as unique_ptr needs in order to delete it.
BsnOptional::~BsnOptional() = default;

bool operator==(const BsnOptional& a, const BsnOptional& b) {
  // Two empty optionals are equal, and an empty one never equals a full one; past this line both
  // pointers can be dereferenced.
  if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
  return *a.value_ == *b.value_;
}

BsnChoice::BsnChoice(Int128 index, BsnValue value)
    : index_(index), value_(std::make_unique<BsnValue>(std::move(value))) {}
// Unlike an optional, a choice is constructed with a value, so copying and comparing dereference
// the pointer without a null test.
BsnChoice::BsnChoice(const BsnChoice& other)
    : index_(other.index_), value_(std::make_unique<BsnValue>(*other.value_)) {}
BsnChoice& BsnChoice::operator=(const BsnChoice& other) {
  if (this != &other) {
    index_ = other.index_;
    value_ = std::make_unique<BsnValue>(*other.value_);
  }
  return *this;
}
BsnChoice::~BsnChoice() = default;

bool operator==(const BsnChoice& a, const BsnChoice& b) { return a.index_ == b.index_ && *a.value_ == *b.value_; }

// Fields compare in list order, so the same fields listed in another order make an unequal struct,
// even where the encoder would write the same bits.
bool operator==(const BsnStruct& a, const BsnStruct& b) { return a.type_id == b.type_id && a.fields == b.fields; }

// The first field of that name wins, and fields without a name are passed over. The pointer leads
// into `fields`, so changing that vector can invalidate it.
const BsnField* BsnStruct::get(std::string_view name) const {
  for (const auto& field : fields) {
    if (field.name && *field.name == name) return &field;
  }
  return nullptr;
}

// The 10 is the place of BsnOptional among the alternatives of Storage, and 11 below that of
// BsnChoice. Reordering them means changing these numbers here and in the two setters.
BsnValue BsnValue::some(BsnValue value) {
  return BsnValue(Storage(std::in_place_index<10>, BsnOptional(std::move(value))));
}

BsnValue BsnValue::choice(Int128 index, BsnValue value) {
  return BsnValue(Storage(std::in_place_index<11>, BsnChoice(index, std::move(value))));
}

// Drops what was held and returns the new inner value, a default BsnValue, for the caller to fill
// in place. The reference lasts only while this optional stays in the storage.
BsnValue& BsnValue::set_some() { return *storage_.emplace<10>(BsnValue()).get(); }

BsnValue& BsnValue::set_choice(Int128 index) { return storage_.emplace<11>(index, BsnValue()).value(); }

namespace {

// Shortest text that reads back to the same value; whole numbers keep ".0",
// very large and very small magnitudes use an exponent ("1e16", "1.5e-7").
template <class Float>
void append_float(std::string& out, Float value) {
  // NaN and the infinities must leave before the formatting below: "nan" would gain a ".0", and
  // "inf" has no 'e' to split at.
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  char buffer[64];
  const Float magnitude = std::fabs(value);
  // Zero is kept out of the exponent form, as it is below 1e-4 too; it comes out as "0.0", or
  // "-0.0" when negative.
  if (magnitude != 0 && (magnitude >= Float(1e16) || magnitude < Float(1e-4))) {
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)ec;
    const std::string_view text(buffer, end - buffer);
    const auto e = text.find('e');
    out.append(text.substr(0, e));
    out += 'e';
    // to_chars writes a sign and at least two exponent digits. So 1.5e-7 arrives as "1.5e-07",
    // splits into "1.5" and "-07", and leaves as "1.5e-7"; for "1e+16" the plus is dropped.
    std::string_view exponent = text.substr(e + 1);
    if (exponent.front() == '+') exponent.remove_prefix(1);
    if (exponent.front() == '-') {
      out += '-';
      exponent.remove_prefix(1);
    }
    while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
    out.append(exponent);
    return;
  }
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  (void)ec;
  const std::string_view text(buffer, end - buffer);
  out.append(text);
  if (text.find('.') == std::string_view::npos) out += ".0";
}

// Double-quoted, with backslash escapes for quotes, backslashes and control
// characters (C0, DEL and C1), as "\u{1b}" for those without a short form.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Here `continue` goes on to the loop's next byte, so only bytes without a short escape reach
    // the control test.
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (const std::size_t n = metadata::utf8::control_length(text, i)) {
      // The character's code point: the byte itself, or the second of C2 80 to C2 9F.
      out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i + n - 1]));
      i += n - 1;
    } else {
      // Bytes of other multi-byte characters pass through one at a time, unchanged.
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void append_bytes(std::string& out, const std::vector<std::uint8_t>& bytes) {
  out += '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out += ", ";
    out += std::to_string(bytes[i]);
  }
  out += ']';
}

// Declared ahead because fields hold values and values hold structs, which hold fields.
void append(std::string& out, const BsnValue& value);

void append(std::string& out, const BsnBitArray& bits) {
  out += "BsnBitArray { data: ";
  append_bytes(out, bits.data);
  // Printed beside the data because the count need not be a multiple of 8: 11 bits in two bytes
  // leave 5 unused.
  out += ", bit_count: ";
  out += std::to_string(bits.bit_count);
  out += " }";
}

void append(std::string& out, const BsnField& field) {
  out += "BsnField { index: ";
  out += error::int128_to_string(field.index);
  out += ", name: ";
  if (field.name) {
    out += "Some(";
    append_quoted(out, *field.name);
    out += ')';
  } else {
    out += "None";
  }
  out += ", value: ";
  append(out, field.value);
  out += " }";
}

void append(std::string& out, const BsnStruct& value) {
  out += "BsnStruct { type_id: ";
  out += std::to_string(value.type_id);
  out += ", fields: [";
  for (std::size_t i = 0; i < value.fields.size(); ++i) {
    if (i != 0) out += ", ";
    append(out, value.fields[i]);
  }
  out += "] }";
}

// Each case dereferences only the accessor matching the kind just tested. Recursion goes as deep
// as the value nests.
void append(std::string& out, const BsnValue& value) {
  switch (value.kind()) {
    case BsnValue::Kind::Void: out += "Void"; return;
    case BsnValue::Kind::Bool: out += *value.as_bool() ? "Bool(true)" : "Bool(false)"; return;
    case BsnValue::Kind::Integer: out += "Integer(" + error::int128_to_string(*value.as_integer()) + ")"; return;
    case BsnValue::Kind::FourCc: out += "FourCc(" + std::to_string(*value.as_four_cc()) + ")"; return;
    case BsnValue::Kind::Float32:
      out += "Float32(";
      append_float(out, *value.as_float32());
      out += ')';
      return;
    case BsnValue::Kind::Float64:
      out += "Float64(";
      append_float(out, *value.as_float64());
      out += ')';
      return;
    case BsnValue::Kind::Bytes:
      out += "Bytes(";
      append_bytes(out, *value.as_bytes());
      out += ')';
      return;
    case BsnValue::Kind::String:
      out += "String(";
      append_quoted(out, *value.as_string());
      out += ')';
      return;
    case BsnValue::Kind::BitArray:
      out += "BitArray(";
      append(out, *value.as_bit_array());
      out += ')';
      return;
    case BsnValue::Kind::Array: {
      out += "Array([";
      const auto& values = *value.as_array();
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) out += ", ";
        append(out, values[i]);
      }
      out += "])";
      return;
    }
    case BsnValue::Kind::Optional: {
      const auto* inner = value.as_optional()->get();
      if (inner == nullptr) {
        out += "Optional(None)";
        return;
      }
      out += "Optional(Some(";
      append(out, *inner);
      out += "))";
      return;
    }
    case BsnValue::Kind::Choice: {
      const auto& choice = *value.as_choice();
      out += "Choice { index: " + error::int128_to_string(choice.index()) + ", value: ";
      append(out, choice.value());
      out += " }";
      return;
    }
    case BsnValue::Kind::Struct:
      out += "Struct(";
      append(out, *value.as_struct());
      out += ')';
      return;
  }
}

// The type of `value` picks the append overload, so one body serves all four debug_text functions.
template <class T>
std::string text_of(const T& value) {
  std::string out;
  append(out, value);
  return out;
}

}  // namespace

std::string debug_text(const BsnValue& value) { return text_of(value); }
std::string debug_text(const BsnStruct& value) { return text_of(value); }
std::string debug_text(const BsnField& value) { return text_of(value); }
std::string debug_text(const BsnBitArray& value) { return text_of(value); }

// The text is built whole before it is streamed, so a field width set on the stream pads all of it
// rather than its first piece.
std::ostream& operator<<(std::ostream& out, const BsnValue& value) { return out << debug_text(value); }
std::ostream& operator<<(std::ostream& out, const BsnStruct& value) { return out << debug_text(value); }
std::ostream& operator<<(std::ostream& out, const BsnField& value) { return out << debug_text(value); }
std::ostream& operator<<(std::ostream& out, const BsnBitArray& value) { return out << debug_text(value); }

}  // namespace bsn
