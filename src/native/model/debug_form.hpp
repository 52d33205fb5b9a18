#pragma once

// The debug texts of the chat server's records. Every record prints in one
// struct form: its name, then in braces its fields in declared order as
// "name: value"; tagged values print as the tag with the payload in
// parentheses, lists in brackets. The alternate (pretty) form puts one field,
// item or payload per line, indented by four spaces and followed by a comma.
// The diagnostic traces print these texts, so they are part of what a
// developer reads in a log and must stay stable.
//
// Example: ToonHandle { region: 1, program_id: 7, realm: 1, id: 42 } is, in
// the pretty form,
//   ToonHandle {
//       region: 1,
//       program_id: 7,
//       realm: 1,
//       id: 42,
//   }

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "bsn/value.hpp"
#include "error/int128.hpp"
#include "native/model/presence_state.hpp"

namespace native::model {

enum class DebugStyle : std::uint8_t { Plain, Pretty };

// One node of a debug text: a bare atom, a named struct, a named tuple or a
// bracketed list.
class DebugNode {
 public:
  using Field = std::pair<std::string, DebugNode>;

  // A text written as it is: a number, "true", "None", a bare tag.
  static DebugNode atom(std::string text);
  // A text in double quotes with the debug escapes of the codec's texts.
  // Example: quoted("a\"b") prints "a\"b" with the backslash.
  static DebugNode quoted(std::string_view text);
  // "Name { a: 1, b: 2 }"; a non-exhaustive struct ends with ", .." before
  // the brace ("Name { a: 1, .. }").
  static DebugNode structure(std::string name, std::vector<Field> fields, bool non_exhaustive = false);
  // "Name(a)"; with no items just "Name".
  static DebugNode tuple(std::string name, std::vector<DebugNode> items);
  // "[a, b]"; "[]" when empty.
  static DebugNode list(std::vector<DebugNode> items);

  std::string render(DebugStyle style) const;

 private:
  enum class Shape : std::uint8_t { Atom, Struct, Tuple, List };

  void render_into(std::string& out, DebugStyle style) const;

  Shape shape_ = Shape::Atom;
  std::string text_;  // the atom, or the name of a struct or tuple
  bool non_exhaustive_ = false;
  std::vector<Field> fields_;     // Struct
  std::vector<DebugNode> items_;  // Tuple, List
};

// The debug tree of a codec value; its plain rendering is exactly
// bsn::debug_text(value).
DebugNode bsn_node(const bsn::BsnValue& value);

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_variant : std::false_type {};
template <class... T>
struct is_variant<std::variant<T...>> : std::true_type {};
}  // namespace detail

// The node of one field value: numbers in decimal (bytes and presence states
// as numbers too),
// booleans as true or false, texts quoted, optionals as None or Some(..),
// vectors as lists, variants as their alternative, records through their
// own `debug_node` overload.
template <class T>
DebugNode to_node(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return DebugNode::atom(value ? "true" : "false");
  } else if constexpr (std::is_same_v<T, error::Int128>) {
    return DebugNode::atom(error::int128_to_string(value));
  } else if constexpr (std::is_integral_v<T>) {
    return DebugNode::atom(std::to_string(+value));
  } else if constexpr (std::is_same_v<T, PresenceState>) {
    return DebugNode::atom(std::to_string(+static_cast<std::uint8_t>(value)));
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    return DebugNode::quoted(value);
  } else if constexpr (std::is_same_v<T, bsn::BsnValue>) {
    return bsn_node(value);
  } else if constexpr (detail::is_optional<T>::value) {
    if (!value) return DebugNode::atom("None");
    return DebugNode::tuple("Some", {to_node(*value)});
  } else if constexpr (detail::is_vector<T>::value) {
    std::vector<DebugNode> items;
    items.reserve(value.size());
    for (const auto& item : value) items.push_back(to_node(item));
    return DebugNode::list(std::move(items));
  } else if constexpr (detail::is_variant<T>::value) {
    return std::visit([](const auto& alternative) { return to_node(alternative); }, value);
  } else {
    return debug_node(value);
  }
}

// A struct node from (field name, value) pairs of any printable values.
// Example: record("ProfileAddress", "label", 1u, "id", 2u) prints
// ProfileAddress { label: 1, id: 2 }.
template <class... Args>
DebugNode record(std::string name, Args&&... name_value_pairs) {
  std::vector<DebugNode::Field> fields;
  auto add = [&](auto&& self, auto&& field_name, auto&& field_value, auto&&... rest) -> void {
    fields.emplace_back(std::string(field_name), to_node(field_value));
    if constexpr (sizeof...(rest) > 0) self(self, rest...);
  };
  if constexpr (sizeof...(Args) > 0) add(add, std::forward<Args>(name_value_pairs)...);
  return DebugNode::structure(std::move(name), std::move(fields));
}

// The debug text of any record, plain or pretty.
template <class T>
std::string debug_text(const T& value, DebugStyle style = DebugStyle::Plain) {
  return to_node(value).render(style);
}

}  // namespace native::model
