/*
 * Builds trees of debug nodes and turns them into text, on one line or indented. The factory
 * functions fix a node's shape and fill the members that shape uses; rendering then walks the tree
 * recursively and picks brackets and separators by shape. Codec values get their tree from a
 * switch over their kind. Strings and floats borrow their text from the codec's own debug text, so
 * both printers agree on escapes and digits.
 */
#include "native/model/debug_form.hpp"

namespace native::model {

namespace {

constexpr std::string_view kIndent = "    ";

// The pretty text of a nested node: every line after the first is indented
// one more level.
void append_indented(std::string& out, const std::string& nested) {
  // A nested text has already been indented for its own inner levels, so adding one level here at
  // each step outwards gives a line its full depth.
  for (char c : nested) {
    out += c;
    if (c == '\n') out += kIndent;
  }
}

// The text inside the outer parentheses of a codec value's debug text,
// e.g. "1.5" out of "Float32(1.5)".
std::string payload_of(const bsn::BsnValue& value) {
  // Expects a text of the form Name(payload) with the closing parenthesis last. In "Float32(1.5)"
  // the parenthesis is at 7 and the size is 12, so 3 characters are taken from position 8.
  // Searching for the first parenthesis keeps those inside a string payload intact.
  const std::string text = bsn::debug_text(value);
  const auto open = text.find('(');
  return text.substr(open + 1, text.size() - open - 2);
}

}  // namespace

DebugNode DebugNode::atom(std::string text) {
  DebugNode node;
  node.shape_ = Shape::Atom;
  node.text_ = std::move(text);
  return node;
}

// The result includes the surrounding quotes and is stored as an atom, so rendering adds no second
// round of escaping.
DebugNode DebugNode::quoted(std::string_view text) {
  // The codec's string text is the one escaping rule of the program's debug
  // texts; reuse it rather than keep a second copy in step.
  return atom(payload_of(bsn::BsnValue::string(std::string(text))));
}

DebugNode DebugNode::structure(std::string name, std::vector<Field> fields, bool non_exhaustive) {
  DebugNode node;
  node.shape_ = Shape::Struct;
  node.text_ = std::move(name);
  node.fields_ = std::move(fields);
  node.non_exhaustive_ = non_exhaustive;
  return node;
}

DebugNode DebugNode::tuple(std::string name, std::vector<DebugNode> items) {
  DebugNode node;
  node.shape_ = Shape::Tuple;
  node.text_ = std::move(name);
  node.items_ = std::move(items);
  return node;
}

// The name stays empty, which lets rendering print it for tuples and lists alike.
DebugNode DebugNode::list(std::vector<DebugNode> items) {
  DebugNode node;
  node.shape_ = Shape::List;
  node.items_ = std::move(items);
  return node;
}

std::string DebugNode::render(DebugStyle style) const {
  std::string out;
  render_into(out, style);
  return out;
}

// Plain style appends children straight to the shared string. Pretty style renders a child into a
// string of its own first, because its lines must be indented before they are added.
void DebugNode::render_into(std::string& out, DebugStyle style) const {
  const bool pretty = style == DebugStyle::Pretty;
  switch (shape_) {
    case Shape::Atom: out += text_; return;
    case Shape::Struct: {
      out += text_;
      // Without fields the bare name is printed, unless the struct is non-exhaustive: then the
      // braces are needed to hold the two dots.
      if (fields_.empty() && !non_exhaustive_) return;
      if (!pretty) {
        out += " { ";
        for (std::size_t i = 0; i < fields_.size(); ++i) {
          if (i != 0) out += ", ";
          out += fields_[i].first;
          out += ": ";
          fields_[i].second.render_into(out, style);
        }
        // Gives "Name { a: 1, .. }" with fields and "Name { .. }" without.
        if (non_exhaustive_) out += fields_.empty() ? ".." : ", ..";
        out += " }";
        return;
      }
      out += " {\n";
      for (const auto& [name, value] : fields_) {
        out += kIndent;
        out += name;
        out += ": ";
        append_indented(out, value.render(style));
        out += ",\n";
      }
      // The dots get a line of their own and, unlike a field, no comma after them.
      if (non_exhaustive_) {
        out += kIndent;
        out += "..\n";
      }
      out += "}";
      return;
    }
    case Shape::Tuple:
    case Shape::List: {
      const bool is_list = shape_ == Shape::List;
      out += text_;
      // An empty tuple ends as its bare name, while an empty list goes on to print its brackets.
      if (!is_list && items_.empty()) return;
      out += is_list ? '[' : '(';
      // Skipping the line break for an empty list keeps it as "[]" in pretty style as well. With
      // items, pretty style gives one item per line, a comma after the last one included.
      if (!items_.empty()) {
        if (pretty) {
          out += '\n';
          for (const auto& item : items_) {
            out += kIndent;
            append_indented(out, item.render(style));
            out += ",\n";
          }
        } else {
          for (std::size_t i = 0; i < items_.size(); ++i) {
            if (i != 0) out += ", ";
            items_[i].render_into(out, style);
          }
        }
      }
      out += is_list ? ']' : ')';
      return;
    }
  }
}

// The accessors return pointers that are dereferenced unchecked, so each case must call the
// accessor that matches its kind.
DebugNode bsn_node(const bsn::BsnValue& value) {
  using Kind = bsn::BsnValue::Kind;
  auto wrap = [](const char* name, DebugNode inner) { return DebugNode::tuple(name, {std::move(inner)}); };
  switch (value.kind()) {
    case Kind::Void: return DebugNode::atom("Void");
    case Kind::Bool: return wrap("Bool", to_node(*value.as_bool()));
    case Kind::Integer: return wrap("Integer", to_node(*value.as_integer()));
    case Kind::FourCc: return wrap("FourCc", to_node(*value.as_four_cc()));
    // The digits come from the codec's text instead of a second number formatter, which could
    // round or shorten differently.
    case Kind::Float32: return wrap("Float32", DebugNode::atom(payload_of(value)));
    case Kind::Float64: return wrap("Float64", DebugNode::atom(payload_of(value)));
    case Kind::Bytes: return wrap("Bytes", to_node(*value.as_bytes()));
    case Kind::String: return wrap("String", DebugNode::quoted(*value.as_string()));
    case Kind::BitArray: {
      const auto& bits = *value.as_bit_array();
      return wrap("BitArray", record("BsnBitArray", "data", bits.data, "bit_count", bits.bit_count));
    }
    case Kind::Array: return wrap("Array", to_node(*value.as_array()));
    case Kind::Optional: {
      const auto& optional = *value.as_optional();
      // The payload keeps its own tag, as in "Optional(Some(Bool(true)))"; an empty one prints
      // "Optional(None)".
      return wrap("Optional", optional.has_value() ? DebugNode::tuple("Some", {bsn_node(*optional.get())})
                                                   : DebugNode::atom("None"));
    }
    case Kind::Choice: {
      const auto& choice = *value.as_choice();
      // A choice prints its fields in braces directly after the tag, without the parentheses that
      // wrap gives the other kinds with a payload.
      return DebugNode::structure("Choice", {{"index", to_node(choice.index())}, {"value", bsn_node(choice.value())}});
    }
    case Kind::Struct: {
      const auto& s = *value.as_struct();
      // The field nodes are built by hand, in stored order, and moved into the list; a nested
      // value comes back through this function by way of record and to_node.
      std::vector<DebugNode> fields;
      fields.reserve(s.fields.size());
      for (const auto& field : s.fields) {
        fields.push_back(record("BsnField", "index", field.index, "name", field.name, "value", field.value));
      }
      return wrap("Struct", DebugNode::structure("BsnStruct", {{"type_id", to_node(s.type_id)},
                                                               {"fields", DebugNode::list(std::move(fields))}}));
    }
  }
  // Reached when the kind matches none of the cases above; the codec's own text is then used
  // whole.
  return DebugNode::atom(bsn::debug_text(value));
}

}  // namespace native::model
