#include "update_bridge/notes/page_tokens.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

namespace update_bridge::html_tokens {
namespace {

using KindTable = std::vector<std::pair<std::string_view, std::uint32_t>>;

const KindTable& kind_table() {
  static const KindTable table = [] {
    std::map<std::string_view, std::uint32_t> kinds;
    const auto mark = [&](std::uint32_t kind, std::initializer_list<std::string_view> names) {
      for (const std::string_view name : names) kinds[name] |= kind;
    };
    mark(kVoid,
         {"area",  "base",    "basefont", "bgsound", "br",       "col",  "embed", "frame",  "hr",    "image", "img",
          "input", "isindex", "keygen",   "link",    "menuitem", "meta", "param", "source", "track", "wbr"});
    mark(kRawText, {"title", "textarea", "style", "xmp", "iframe", "noembed", "noframes"});
    mark(kForeign, {"svg", "math"});
    mark(kFrameset, {"frameset"});
    mark(kBreaksOut,
         {"b",     "big",   "blockquote", "body",   "br",   "center", "code",  "dd", "div",  "dl",   "dt",
          "em",    "embed", "h1",         "h2",     "h3",   "h4",     "h5",    "h6", "head", "hr",   "i",
          "img",   "li",    "listing",    "menu",   "meta", "nobr",   "ol",    "p",  "pre",  "ruby", "s",
          "small", "span",  "strong",     "strike", "sub",  "sup",    "table", "tt", "u",    "ul",   "var"});
    mark(kTableStructure, {"caption", "col", "colgroup", "table", "tbody", "td", "tfoot", "th", "thead", "tr"});
    mark(kClosesParagraph,
         {"address",  "article",    "aside",   "blockquote", "center", "details",   "dialog", "dir",  "div", "dl",
          "fieldset", "figcaption", "figure",  "footer",     "header", "hgroup",    "main",   "menu", "nav", "ol",
          "p",        "section",    "summary", "ul",         "h1",     "h2",        "h3",     "h4",   "h5",  "h6",
          "pre",      "listing",    "form",    "hr",         "xmp",    "plaintext", "li",     "dd",   "dt"});
    mark(kClosedImplicitly, {"li", "dt", "dd", "p", "option", "optgroup"});
    mark(kClosesDownTo,
         {"address",  "article",    "aside",   "blockquote", "center", "details", "dialog",  "dir",  "div",  "dl",
          "fieldset", "figcaption", "figure",  "footer",     "header", "hgroup",  "listing", "main", "menu", "nav",
          "ol",       "pre",        "section", "summary",    "ul",     "li",      "dd",      "dt",   "p"});
    mark(kEndsABlock, {"p", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "dl", "pre", "blockquote",
                       "table", "div", "details"});
    mark(kFormatting,
         {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"});
    mark(kListItem, {"li"});
    mark(kTermOrDefinition, {"dt", "dd"});
    mark(kParagraph, {"p"});
    mark(kCell, {"td", "th"});
    mark(kRow, {"tr"});
    mark(kTableSection, {"tbody", "thead", "tfoot"});
    return KindTable(kinds.begin(), kinds.end());
  }();
  return table;
}

}  // namespace

bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Tag names compare with ASCII case ignored.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// The kinds of the element `name`, its ASCII case ignored.
// Example: "LI" is a list item, closed implicitly, closes a paragraph, ends a
// block and closes down to itself.
std::uint32_t kinds_of(std::string_view name) {
  std::array<char, 16> lowered{};
  if (name.size() > lowered.size()) return 0;
  std::transform(name.begin(), name.end(), lowered.begin(), lower);
  const std::string_view key(lowered.data(), name.size());
  const KindTable& table = kind_table();
  const auto found = std::lower_bound(table.begin(), table.end(), key,
                                      [](const auto& entry, std::string_view k) { return entry.first < k; });
  return found != table.end() && found->first == key ? found->second : 0;
}

// Whether a start tag of the kinds `name` closes the element opened last,
// of the kinds `open`, as the parser closes it (one list item, term or
// paragraph by the next, a cell or row by the next).
bool closed_by_start(std::uint32_t open, std::uint32_t name) {
  if (open & kListItem) return (name & kListItem) != 0;
  if (open & kTermOrDefinition) return (name & kTermOrDefinition) != 0;
  if (open & kParagraph) return (name & kClosesParagraph) != 0;
  if (open & kCell) return (name & (kCell | kRow | kTableSection)) != 0;
  if (open & kRow) return (name & (kRow | kTableSection)) != 0;
  return false;
}

// The tag at `at` ("<" and a letter, or "</" and a letter), read as the
// tokenizer reads it: its name up to a blank, "/" or ">", then attributes,
// whose quoted values may hold anything.
Tag read_tag(std::string_view page, std::size_t at) {
  Tag tag;
  std::size_t i = at + 1;
  if (page[i] == '/') {
    tag.closing = true;
    ++i;
  }
  const std::size_t name = i;
  while (i < page.size() && !blank(page[i]) && page[i] != '/' && page[i] != '>') ++i;
  tag.name = page.substr(name, i - name);
  tag.kinds = kinds_of(tag.name);
  // Where the last "/" outside a value was.
  std::size_t slash = std::string_view::npos;
  while (i < page.size()) {
    if (blank(page[i]) || page[i] == '/') {
      if (page[i] == '/') slash = i;
      ++i;
      continue;
    }
    if (page[i] == '>') {
      tag.self_closing = slash + 1 == i;
      tag.end = i + 1;
      return tag;
    }
    // An attribute's name (its first character may be "="), then perhaps
    // its value.
    ++tag.attributes;
    const std::size_t attribute = i;
    ++i;
    while (i < page.size() && !blank(page[i]) && page[i] != '/' && page[i] != '>' && page[i] != '=') ++i;
    tag.attribute_allocations += 8 + std::bit_width(i - attribute);
    while (i < page.size() && blank(page[i])) ++i;
    if (i >= page.size() || page[i] != '=') continue;
    ++i;
    while (i < page.size() && blank(page[i])) ++i;
    const std::size_t value = i;
    if (i < page.size() && (page[i] == '"' || page[i] == '\'')) {
      const std::size_t quote = page.find(page[i], i + 1);
      if (quote == std::string_view::npos) return tag;
      i = quote + 1;
    } else {
      while (i < page.size() && !blank(page[i]) && page[i] != '>') ++i;
    }
    tag.attribute_allocations += std::bit_width(i - value);
  }
  return tag;
}

// Just past the comment whose "<!--" ends at `at`, as the tokenizer ends
// it: "<!-->" and "<!--->" at once, else at "-->" or "--!>" (dashes before
// them belong to the comment), or at the page's end.
std::size_t comment_end(std::string_view page, std::size_t at) {
  enum { Start, StartDash, Text, EndDash, End, Bang } state = Start;
  for (std::size_t i = at; i < page.size(); ++i) {
    const char c = page[i];
    const bool may_end = state == Start || state == StartDash || state == End || state == Bang;
    if (c == '>' && may_end) return i + 1;
    switch (state) {
      case Start:
      case StartDash: state = c == '-' ? (state == Start ? StartDash : End) : Text; break;
      case Text: state = c == '-' ? EndDash : Text; break;
      case EndDash: state = c == '-' ? End : Text; break;
      case End: state = c == '!' ? Bang : c == '-' ? End : Text; break;
      case Bang: state = c == '-' ? EndDash : Text; break;
    }
  }
  return page.size();
}

// Where the text of a raw-text element `name` ends: at "</" and its name
// followed by a blank, "/" or ">", or the page's end.
std::size_t raw_text_end(std::string_view page, std::size_t from, std::string_view name) {
  for (std::size_t at = page.find("</", from); at != std::string_view::npos; at = page.find("</", at + 1)) {
    const std::size_t after = at + 2 + name.size();
    if (after > page.size() || !same_name(page.substr(at + 2, name.size()), name)) continue;
    if (after == page.size() || blank(page[after]) || page[after] == '/' || page[after] == '>') return at;
  }
  return page.size();
}

// Where the text of a script that starts at `from` ends, as the tokenizer's
// script states read it: at "</script" and a blank, "/" or ">", but for
// one inside "<!--" after a "<script" of its own, which is read to the
// next "</script" or "-->"; or at the page's end.
// Example: "a<!--<script>x</script>y</script>" ends before the last
// "</script>".
std::size_t script_end(std::string_view page, std::size_t from) {
  enum State { Data, Escaped, EscapedDash, EscapedDashDash, Double, DoubleDash, DoubleDashDash };
  const auto tag_at = [&](std::size_t at, bool closing) {
    const std::size_t name = at + (closing ? 2 : 1);
    const std::size_t after = name + 6;
    return after < page.size() && same_name(page.substr(name, 6), "script") &&
           (blank(page[after]) || page[after] == '/' || page[after] == '>');
  };
  State state = Data;
  for (std::size_t i = from; i < page.size(); ++i) {
    const char c = page[i];
    const bool doubled = state == Double || state == DoubleDash || state == DoubleDashDash;
    if (c == '<') {
      const bool closing = i + 1 < page.size() && page[i + 1] == '/';
      if (!doubled && closing && tag_at(i, true)) return i;
      if (state == Data) {
        // "<!--" escapes the text; "<!-->" ends the escape at once.
        if (page.substr(i, 4) == "<!--") {
          state = EscapedDashDash;
          i += 3;
        }
        continue;
      }
      if (!doubled && tag_at(i, false)) state = Double;
      if (doubled && closing && tag_at(i, true)) state = Escaped;
      if (state == EscapedDash || state == EscapedDashDash) state = Escaped;
      if (state == DoubleDash || state == DoubleDashDash) state = Double;
      continue;
    }
    switch (state) {
      case Data: break;
      case Escaped:
      case EscapedDash: state = c == '-' ? State(state + 1) : Escaped; break;
      case EscapedDashDash: state = c == '-' ? EscapedDashDash : c == '>' ? Data : Escaped; break;
      case Double:
      case DoubleDash: state = c == '-' ? State(state + 1) : Double; break;
      case DoubleDashDash: state = c == '-' ? DoubleDashDash : c == '>' ? Data : Double; break;
    }
  }
  return page.size();
}

}  // namespace update_bridge::html_tokens
