#include "update_bridge/notes/elements.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace update_bridge::elements {
namespace {

// Elements that never reach the importer, or reach it under another name.
// Block elements that notes do not need become <div>, so that what they
// held still starts a line of its own. Anything not listed is unwrapped.
constexpr std::array kRules = {
    Rule{"p", Kind::Keep, "p"},
    Rule{"h1", Kind::Keep, "h1"},
    Rule{"h2", Kind::Keep, "h2"},
    Rule{"h3", Kind::Keep, "h3"},
    Rule{"h4", Kind::Keep, "h4"},
    Rule{"h5", Kind::Keep, "h5"},
    Rule{"h6", Kind::Keep, "h6"},
    Rule{"ul", Kind::Keep, "ul"},
    Rule{"ol", Kind::Keep, "ol"},
    Rule{"li", Kind::Keep, "li"},
    Rule{"dl", Kind::Keep, "dl"},
    Rule{"dt", Kind::Keep, "dt"},
    Rule{"dd", Kind::Keep, "dd"},
    Rule{"blockquote", Kind::Keep, "blockquote"},
    Rule{"pre", Kind::Keep, "pre"},
    Rule{"table", Kind::Keep, "table"},
    Rule{"tr", Kind::Keep, "tr"},
    Rule{"td", Kind::Keep, "td"},
    Rule{"th", Kind::Keep, "th"},
    Rule{"a", Kind::Keep, "a"},
    Rule{"strong", Kind::Keep, "strong"},
    Rule{"b", Kind::Keep, "b"},
    Rule{"em", Kind::Keep, "em"},
    Rule{"i", Kind::Keep, "i"},
    Rule{"code", Kind::Keep, "code"},
    Rule{"kbd", Kind::Keep, "code"},
    Rule{"samp", Kind::Keep, "code"},
    Rule{"tt", Kind::Keep, "code"},
    Rule{"s", Kind::Keep, "s"},
    Rule{"del", Kind::Keep, "s"},
    Rule{"strike", Kind::Keep, "s"},
    Rule{"u", Kind::Keep, "u"},
    Rule{"ins", Kind::Keep, "u"},
    Rule{"sub", Kind::Keep, "sub"},
    Rule{"sup", Kind::Keep, "sup"},
    Rule{"br", Kind::Empty, "br"},
    Rule{"hr", Kind::Empty, "hr"},
    Rule{"div", Kind::Keep, "div"},
    Rule{"section", Kind::Keep, "div"},
    Rule{"article", Kind::Keep, "div"},
    Rule{"header", Kind::Keep, "div"},
    Rule{"footer", Kind::Keep, "div"},
    Rule{"main", Kind::Keep, "div"},
    Rule{"nav", Kind::Keep, "div"},
    Rule{"aside", Kind::Keep, "div"},
    Rule{"address", Kind::Keep, "div"},
    Rule{"center", Kind::Keep, "div"},
    Rule{"figure", Kind::Keep, "div"},
    Rule{"figcaption", Kind::Keep, "div"},
    Rule{"caption", Kind::Keep, "div"},
    Rule{"details", Kind::Keep, "div"},
    Rule{"summary", Kind::Keep, "div"},
    Rule{"fieldset", Kind::Keep, "div"},
    Rule{"legend", Kind::Keep, "div"},
    Rule{"head", Kind::Drop},
    Rule{"title", Kind::Drop},
    Rule{"script", Kind::Drop},
    Rule{"style", Kind::Drop},
    Rule{"link", Kind::Drop},
    Rule{"meta", Kind::Drop},
    Rule{"base", Kind::Drop},
    Rule{"template", Kind::Drop},
    Rule{"noscript", Kind::Drop},
    Rule{"iframe", Kind::Drop},
    Rule{"frame", Kind::Drop},
    Rule{"frameset", Kind::Drop},
    Rule{"noframes", Kind::Drop},
    Rule{"object", Kind::Drop},
    Rule{"embed", Kind::Drop},
    Rule{"applet", Kind::Drop},
    Rule{"param", Kind::Drop},
    Rule{"img", Kind::Drop},
    Rule{"image", Kind::Drop},
    Rule{"picture", Kind::Drop},
    Rule{"video", Kind::Drop},
    Rule{"audio", Kind::Drop},
    Rule{"source", Kind::Drop},
    Rule{"track", Kind::Drop},
    Rule{"canvas", Kind::Drop},
    Rule{"map", Kind::Drop},
    Rule{"area", Kind::Drop},
    Rule{"input", Kind::Drop},
    Rule{"button", Kind::Drop},
    Rule{"select", Kind::Drop},
    Rule{"textarea", Kind::Drop},
    Rule{"datalist", Kind::Drop},
    Rule{"colgroup", Kind::Drop},
    Rule{"col", Kind::Drop},
    Rule{"wbr", Kind::Drop},
};

}  // namespace

Rule rule_for(const GumboNode& node) {
  const GumboElement& element = node.v.element;
  // SVG and MathML: nothing notes are written with, and their text is not
  // meant to be read as such.
  if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return {{}, Kind::Drop};
  const std::string_view name = gumbo_normalized_tagname(element.tag);
  for (const Rule& rule : kRules) {
    if (rule.tag == name) return rule;
  }
  return {name, Kind::Unwrap};
}

bool iequals_prefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string_view attribute(const GumboNode& node, const char* name) {
  const GumboAttribute* found = gumbo_get_attribute(&node.v.element.attributes, name);
  return found == nullptr || found->value == nullptr ? std::string_view{} : std::string_view(found->value);
}

bool has_attribute(const GumboNode& node, const char* name) {
  return gumbo_get_attribute(&node.v.element.attributes, name) != nullptr;
}

// The address of a link the notes may keep: web and mail addresses only.
std::string_view link_address(const GumboNode& node) {
  std::string_view href = attribute(node, "href");
  while (!href.empty() && (href.front() == ' ' || href.front() == '\t' || href.front() == '\n' ||
                           href.front() == '\r' || href.front() == '\f')) {
    href.remove_prefix(1);
  }
  for (std::string_view scheme : {"http://", "https://", "mailto:"}) {
    if (iequals_prefix(href, scheme)) return href;
  }
  return {};
}

// A cell's alignment the notes may keep, as the Markdown renderer writes
// a table's delimiter row ("|:--|:-:|--:|"): left, center or right.
std::string_view cell_alignment(const GumboNode& cell) {
  const std::string_view align = attribute(cell, "align");
  for (std::string_view kept : {"left", "center", "right"}) {
    if (align.size() == kept.size() && iequals_prefix(align, kept)) return kept;
  }
  return {};
}

// An item's number as an attribute of its list ("start") or of the item
// ("value") gives it, read as HTML reads an integer: blanks, a sign, then
// digits, whatever follows them; none when it has none, or one past a
// billion either way. Example: " -3rd" → -3.
std::optional<long long> number_attribute(const GumboNode& node, const char* name) {
  std::string_view text = attribute(node, name);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                           text.front() == '\r' || text.front() == '\f')) {
    text.remove_prefix(1);
  }
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  long long number = 0;
  std::size_t digits = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    number = number * 10 + (text[digits] - '0');
    if (number > 1'000'000'000) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return negative ? -number : number;
}

Numbering numbering_of(const GumboNode& list) {
  Numbering numbering;
  const std::string_view type = attribute(list, "type");
  if (type == "a" || type == "A" || type == "i" || type == "I") numbering.style = type.front();
  const std::string_view classes = attribute(list, "class");
  for (std::size_t at = classes.find("parenthesized"); at != std::string_view::npos;
       at = classes.find("parenthesized", at + 1)) {
    const std::size_t end = at + std::string_view("parenthesized").size();
    const auto apart = [&](std::size_t i) { return classes[i] == ' ' || classes[i] == '\t' || classes[i] == '\n'; };
    if ((at == 0 || apart(at - 1)) && (end == classes.size() || apart(end))) numbering.suffix = ')';
  }
  // The list's items: its children, and those of the formatting the parser
  // built again between the list and them (formatting left open in an
  // item) or of an element without its tag, which stay the list's items
  // as they are written.
  std::size_t items = 0;
  bool values = false;
  std::vector<const GumboNode*> nodes{&list};
  while (!nodes.empty()) {
    const GumboVector& children = nodes.back()->v.element.children;
    nodes.pop_back();
    for (unsigned i = 0; i < children.length; ++i) {
      const auto* child = static_cast<const GumboNode*>(children.data[i]);
      if (child->type != GUMBO_NODE_ELEMENT) continue;
      if (child->v.element.tag == GUMBO_TAG_LI) {
        ++items;
        values = values || number_attribute(*child, "value").has_value();
        continue;
      }
      const Rule rule = rule_for(*child);
      if (rule.kind == Kind::Unwrap || (rule.kind == Kind::Keep && formatting(rule.out))) nodes.push_back(child);
    }
  }
  const bool reversed = has_attribute(list, "reversed");
  numbering.step = reversed ? -1 : 1;
  numbering.start = number_attribute(list, "start").value_or(reversed ? static_cast<long long>(items) : 1);
  numbering.own = numbering.start != 1 || values || reversed || numbering.style != '1' || numbering.suffix != '.';
  return numbering;
}

bool formatting(std::string_view name) {
  for (const std::string_view kind : {"strong", "b", "em", "i", "code", "s", "u", "sub", "sup", "a"}) {
    if (name == kind) return true;
  }
  return false;
}

std::string item_label(long long number, const Numbering& numbering) {
  std::string label;
  const bool letters = numbering.style == 'a' || numbering.style == 'A';
  const bool roman = numbering.style == 'i' || numbering.style == 'I';
  const bool upper = numbering.style == 'A' || numbering.style == 'I';
  if (letters && number >= 1) {
    // Bijective base 26: a … z, aa, ab …
    for (long long n = number; n > 0; n = (n - 1) / 26) label.insert(label.begin(), char('a' + (n - 1) % 26));
  } else if (roman && number >= 1 && number <= 3999) {
    static constexpr std::array<std::pair<int, std::string_view>, 13> kNumerals = {{{1000, "m"},
                                                                                    {900, "cm"},
                                                                                    {500, "d"},
                                                                                    {400, "cd"},
                                                                                    {100, "c"},
                                                                                    {90, "xc"},
                                                                                    {50, "l"},
                                                                                    {40, "xl"},
                                                                                    {10, "x"},
                                                                                    {9, "ix"},
                                                                                    {5, "v"},
                                                                                    {4, "iv"},
                                                                                    {1, "i"}}};
    long long n = number;
    for (const auto& [value, numeral] : kNumerals) {
      for (; n >= value; n -= value) label += numeral;
    }
  } else {
    label = std::to_string(number);
  }
  if (upper) {
    for (char& c : label) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  label += numbering.suffix;
  label += ' ';
  return label;
}

namespace {

// The characters of the text `node` holds, in UTF-16 units, as far as
// `most`.
std::size_t text_units(const GumboNode& node, std::size_t most) {
  std::size_t units = 0;
  std::vector<const GumboNode*> nodes{&node};
  while (!nodes.empty() && units < most) {
    const GumboNode* at = nodes.back();
    nodes.pop_back();
    if (at->type == GUMBO_NODE_TEXT || at->type == GUMBO_NODE_WHITESPACE || at->type == GUMBO_NODE_CDATA) {
      for (const char* c = at->v.text.text; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
      }
      continue;
    }
    if (at->type != GUMBO_NODE_ELEMENT) continue;
    const GumboVector& children = at->v.element.children;
    for (unsigned i = children.length; i-- > 0;) nodes.push_back(static_cast<const GumboNode*>(children.data[i]));
  }
  return std::min(units, most);
}

bool element_is(const GumboNode* node, GumboTag tag) {
  return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag;
}

}  // namespace

TableShape table_shape(const GumboNode& table) {
  TableShape shape;
  std::vector<const GumboNode*> rows;
  const GumboVector& children = table.v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (element_is(child, GUMBO_TAG_TR)) rows.push_back(child);
    if (!element_is(child, GUMBO_TAG_TBODY) && !element_is(child, GUMBO_TAG_THEAD) &&
        !element_is(child, GUMBO_TAG_TFOOT)) {
      continue;
    }
    const GumboVector& section = child->v.element.children;
    for (unsigned j = 0; j < section.length; ++j) {
      const auto* row = static_cast<const GumboNode*>(section.data[j]);
      if (element_is(row, GUMBO_TAG_TR)) rows.push_back(row);
    }
  }
  for (const GumboNode* row : rows) {
    ++shape.rows;
    std::size_t column = 0;
    std::size_t row_characters = 0;
    const GumboVector& cells = row->v.element.children;
    for (unsigned i = 0; i < cells.length; ++i) {
      const auto* cell = static_cast<const GumboNode*>(cells.data[i]);
      if (!element_is(cell, GUMBO_TAG_TD) && !element_is(cell, GUMBO_TAG_TH)) continue;
      const std::size_t units = text_units(*cell, std::numeric_limits<std::size_t>::max());
      shape.characters += units;
      row_characters += units;
      if (column == shape.widest.size()) shape.widest.push_back(0);
      shape.widest[column] = std::max(shape.widest[column], std::min(units, kWidestCell));
      ++column;
    }
    shape.columns = std::max(shape.columns, column);
    shape.row_characters = std::max(shape.row_characters, row_characters);
  }
  return shape;
}

std::vector<int> column_shares(const std::vector<std::size_t>& widest) {
  // What each column needs, in characters: its widest text and the room
  // of its cell's padding.
  std::vector<double> width;
  double total = 0;
  double short_total = 0;
  for (const std::size_t w : widest) {
    width.push_back(double(std::max<std::size_t>(w, 3) + 2));
    total += width.back();
    if (width.back() <= kShortColumn) short_total += width.back();
  }
  if (width.empty()) return {};
  // Wider than a line, the short columns keep what they need, while that
  // leaves the long ones half a line at least, and the long ones share the
  // rest as their widest text is to each other's.
  if (total > kLineCharacters && short_total <= kLineCharacters / 2 && short_total < total) {
    const double scale = (kLineCharacters - short_total) / (total - short_total);
    for (double& w : width) {
      if (w > kShortColumn) w *= scale;
    }
    total = kLineCharacters;
  }
  // Largest remainders: each its whole percents, at least 1, then one more
  // for those whose fraction was the largest, until they add up to 100.
  std::vector<int> shares;
  std::vector<std::pair<double, std::size_t>> remainders;
  int given = 0;
  for (std::size_t i = 0; i < width.size(); ++i) {
    const double percent = 100 * width[i] / total;
    shares.push_back(std::max(1, int(percent)));
    given += shares.back();
    remainders.emplace_back(percent - double(int(percent)), i);
  }
  std::stable_sort(remainders.begin(), remainders.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = 0; given < 100 && i < remainders.size(); ++i, ++given) ++shares[remainders[i].second];
  return shares;
}

// The task box a list item starts with, as the Markdown renderer writes
// it: its first child other than blanks is a checkbox.
const GumboNode* task_box(const GumboNode& item) {
  const GumboVector& children = item.v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_WHITESPACE) continue;
    if (child->type != GUMBO_NODE_ELEMENT || child->v.element.tag != GUMBO_TAG_INPUT) return nullptr;
    const std::string_view type = attribute(*child, "type");
    return type.size() == 8 && iequals_prefix(type, "checkbox") ? child : nullptr;
  }
  return nullptr;
}

}  // namespace update_bridge::elements
