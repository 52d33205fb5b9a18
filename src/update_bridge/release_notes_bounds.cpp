#include "update_bridge/release_notes_bounds.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace update_bridge {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_name_char(char c) { return is_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == ':'; }

// Tag names compare in lower case; longer names than any HTML element are
// cut, which keeps them unknown.
std::string lower_name(std::string_view name) {
  std::string out(name.substr(0, 16));
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

template <std::size_t N>
bool one_of(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

constexpr std::array<std::string_view, 16> kVoid = {"area",  "base",  "br",       "col",  "embed", "hr",
                                                    "img",   "input", "link",     "meta", "param", "source",
                                                    "track", "wbr",   "basefont", "frame"};
// Elements whose start closes an open paragraph.
constexpr std::array<std::string_view, 24> kClosesParagraph = {
    "address", "article", "aside", "blockquote", "div", "dl",  "fieldset", "footer",
    "form",    "h1",      "h2",    "h3",         "h4",  "h5",  "h6",       "header",
    "hr",      "main",    "nav",   "ol",         "p",   "pre", "section",  "table"};

// Open elements, innermost last, with the number of tables among them.
class OpenElements {
 public:
  void open(const std::string& name) {
    close_implied_by(name);
    stack_.push_back(name);
    if (name == "table") ++tables_;
  }
  // Closes `name` and everything opened inside it; an end tag of no open
  // element is ignored.
  void close(const std::string& name) {
    const auto it = std::find(stack_.rbegin(), stack_.rend(), name);
    if (it == stack_.rend()) return;
    const std::size_t keep = std::size_t(stack_.rend() - it) - 1;
    while (stack_.size() > keep) pop();
  }
  std::size_t depth() const { return stack_.size(); }
  std::size_t tables() const { return tables_; }

 private:
  bool top_is(std::string_view name) const { return !stack_.empty() && stack_.back() == name; }
  void pop() {
    if (stack_.back() == "table") --tables_;
    stack_.pop_back();
  }
  // The end tags HTML lets a writer leave out, closed where the next start
  // closes them: "<li>a<li>b" holds two items side by side.
  void close_implied_by(std::string_view name) {
    if (top_is("p") && (one_of(name, kClosesParagraph) || name == "li" || name == "dt" || name == "dd")) pop();
    if (name == "li" && top_is("li")) pop();
    if ((name == "dt" || name == "dd") && (top_is("dt") || top_is("dd"))) pop();
    if (name == "td" || name == "th" || name == "tr") {
      if (top_is("td") || top_is("th")) pop();
      if (name == "tr" && top_is("tr")) pop();
    }
    if (name == "option" && top_is("option")) pop();
  }

  std::vector<std::string> stack_;
  std::size_t tables_ = 0;
};

// The end of the tag that starts at `at` ("<…>"), quotes respected; the
// text's end when it is never closed.
std::size_t tag_end(std::string_view html, std::size_t at) {
  char quote = 0;
  for (std::size_t i = at + 1; i < html.size(); ++i) {
    const char c = html[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return html.size();
}

bool over(const HtmlShape& shape, const NotesBounds& bounds) { return !within(shape, bounds); }

}  // namespace

HtmlShape measure_html(std::string_view html, const NotesBounds& bounds) {
  HtmlShape shape;
  shape.bytes = html.size();
  OpenElements open;
  std::size_t i = 0;
  while (i < html.size() && !over(shape, bounds)) {
    if (html[i] == '&') {
      // A character reference is one character, however it is written.
      const std::size_t end = html.find_first_of(";<& ", i + 1);
      ++shape.text_bytes;
      i = end != std::string_view::npos && html[end] == ';' ? end + 1 : i + 1;
      continue;
    }
    if (html[i] != '<') {
      const std::size_t next = std::min(html.find_first_of("<&", i), html.size());
      shape.text_bytes += next - i;
      i = next;
      continue;
    }
    const std::string_view rest = html.substr(i);
    if (rest.starts_with("<!--")) {
      const std::size_t end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    if (rest.starts_with("<!") || rest.starts_with("<?")) {
      i = tag_end(html, i);
      continue;
    }
    const bool closing = rest.size() > 1 && rest[1] == '/';
    const std::size_t name_at = i + (closing ? 2 : 1);
    if (name_at >= html.size() || !is_letter(html[name_at])) {
      // A "<" that opens no tag is text.
      ++shape.text_bytes;
      ++i;
      continue;
    }
    std::size_t name_end = name_at;
    while (name_end < html.size() && is_name_char(html[name_end])) ++name_end;
    const std::string name = lower_name(html.substr(name_at, name_end - name_at));
    const std::size_t end = tag_end(html, i);
    if (closing) {
      open.close(name);
    } else {
      ++shape.elements;
      if (name == "td" || name == "th") ++shape.table_cells;
      const bool self_closed = end >= 2 && html[end - 1] == '>' && html[end - 2] == '/';
      if (!one_of(name, kVoid) && !self_closed) open.open(name);
      shape.depth = std::max(shape.depth, open.depth());
      shape.table_depth = std::max(shape.table_depth, open.tables());
    }
    i = end;
  }
  return shape;
}

bool within(const HtmlShape& shape, const NotesBounds& bounds) {
  return shape.depth <= bounds.depth && shape.table_depth <= bounds.table_depth &&
         shape.table_cells <= bounds.table_cells && shape.elements <= bounds.elements &&
         shape.text_bytes <= bounds.text_bytes && shape.bytes <= bounds.bytes;
}

bool markdown_within_bounds(std::string_view markdown, const MarkdownBounds& bounds) {
  if (markdown.size() > bounds.bytes) return false;
  std::size_t line = 0;
  while (line < markdown.size()) {
    const std::size_t next = std::min(markdown.find('\n', line), markdown.size());
    const std::string_view text = markdown.substr(line, next - line);
    std::size_t quotes = 0;
    for (char c : text) {
      if (c == '>') {
        ++quotes;
      } else if (c != ' ' && c != '\t') {
        break;
      }
    }
    if (quotes > bounds.quote_depth) return false;
    if (std::size_t(std::count(text.begin(), text.end(), '|')) > bounds.pipes_per_line) return false;
    line = next + 1;
  }
  return true;
}

}  // namespace update_bridge
