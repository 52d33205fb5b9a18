#include "update_bridge/release_notes_bounds.hpp"

#include <algorithm>
#include <vector>

namespace update_bridge {
namespace {

bool blank_or_quote(char c) { return c == ' ' || c == '\t' || c == '>'; }

// The line without the quote markers and blanks before it.
std::string_view content_of(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && blank_or_quote(line[at])) ++at;
  return line.substr(at);
}

// The columns of a table delimiter row ("| --- | :-: |" is 2), 0 for any
// other line. Pipes at either end are optional; every cell holds dashes,
// perhaps a colon at either end, and blanks.
std::size_t delimiter_columns(std::string_view line) {
  const std::string_view text = content_of(line);
  if (text.empty()) return 0;
  std::size_t columns = 0;
  bool dashes = false;
  for (char c : text) {
    switch (c) {
      case '-': dashes = true; break;
      case ':':
      case ' ':
      case '\t':
      case '\r': break;
      case '|':
        if (dashes) ++columns;
        dashes = false;
        break;
      default: return 0;
    }
  }
  if (dashes) ++columns;
  // A lone "---" is a rule or a heading's underline as often as a
  // one-column table's; counting it costs a legitimate note a few cells.
  return columns;
}

}  // namespace

namespace {

// The cells the Markdown renderer builds for tables, counted a line at a
// time: a table starts at its delimiter row with the header above it, and
// every line after it up to a blank one is a row, padded to its columns.
struct TableCells {
  std::size_t cells = 0;
  // The columns of the tables the lines since the last blank one are rows
  // of.
  std::size_t columns_open = 0;

  void add_line(std::string_view line) {
    const std::string_view text = content_of(line);
    if (text.empty() || text == "\r") {
      columns_open = 0;
      return;
    }
    cells += columns_open;
    if (const std::size_t columns = delimiter_columns(line); columns > 0) {
      cells += columns;
      columns_open += columns;
    }
  }
};

// Elements whose end tag ends a block of the notes.
bool ends_a_block(std::string_view name) {
  static constexpr std::string_view blocks[] = {"p",  "li", "tr", "h1",  "h2",         "h3",    "h4",  "h5",     "h6",
                                                "ul", "ol", "dl", "pre", "blockquote", "table", "div", "details"};
  for (std::string_view block : blocks) {
    if (name.size() == block.size() &&
        std::equal(name.begin(), name.end(), block.begin(), [](char a, char b) { return (a | 0x20) == b; })) {
      return true;
    }
  }
  return false;
}

bool within(std::string_view body, const PageBounds& bounds) {
  if (body.size() > bounds.bytes) return false;
  if (std::size_t(std::count(body.begin(), body.end(), '<')) > bounds.tag_starts) return false;
  const PageWork work = page_work(body);
  return work.work <= bounds.work && work.attribute_pairs <= bounds.attribute_pairs;
}

// The longest of `ends` (ascending) whose beginning of `body` is within the
// bounds, 0 for none: what the bounds count only grows with the
// beginning, so a search by halves finds it.
std::size_t longest_within(std::string_view body, const std::vector<std::size_t>& ends, const PageBounds& bounds) {
  std::size_t low = 0;
  std::size_t high = ends.size();
  while (low < high) {
    const std::size_t mid = (low + high + 1) / 2;
    if (within(body.substr(0, ends[mid - 1]), bounds)) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return low == 0 ? 0 : ends[low - 1];
}

}  // namespace

std::size_t page_kept(std::string_view body, const PageBounds& bounds) {
  if (within(body, bounds)) return body.size();
  // Where the beginning may end: after a block's end tag, else before a
  // "<" (never inside a tag), each no further than the bytes allow.
  std::vector<std::size_t> block_ends;
  std::vector<std::size_t> tag_starts;
  for (std::size_t at = body.find('<'); at != std::string_view::npos && at <= bounds.bytes;
       at = body.find('<', at + 1)) {
    tag_starts.push_back(at);
    if (at + 1 < body.size() && body[at + 1] == '/') {
      const std::size_t close = body.find('>', at);
      if (close != std::string_view::npos && close + 1 <= bounds.bytes &&
          ends_a_block(body.substr(at + 2, close - at - 2))) {
        block_ends.push_back(close + 1);
      }
    }
  }
  if (const std::size_t kept = longest_within(body, block_ends, bounds); kept > 0) return kept;
  return longest_within(body, tag_starts, bounds);
}

bool page_within_bounds(std::string_view body, const PageBounds& bounds) {
  return page_kept(body, bounds) == body.size();
}

std::size_t markdown_table_cells(std::string_view markdown) {
  TableCells tables;
  for (std::size_t at = 0; at <= markdown.size();) {
    const std::size_t next = std::min(markdown.find('\n', at), markdown.size());
    tables.add_line(markdown.substr(at, next - at));
    at = next + 1;
  }
  return tables.cells;
}

std::size_t markdown_kept(std::string_view markdown, const MarkdownBounds& bounds) {
  std::size_t opened = 0;
  std::size_t pairs = 0;
  std::size_t lines = 0;
  TableCells tables;
  std::size_t line = 0;
  while (line < markdown.size()) {
    const std::size_t next = std::min(markdown.find('\n', line), markdown.size());
    const std::string_view text = markdown.substr(line, next - line);
    if (std::min(next + 1, markdown.size()) > bounds.bytes) return line;
    std::size_t quotes = 0;
    for (char c : text) {
      if (c == '>') {
        ++quotes;
      } else if (c != ' ' && c != '\t') {
        break;
      }
    }
    if (quotes > bounds.quote_depth) return line;
    if (std::size_t(std::count(text.begin(), text.end(), '|')) > bounds.pipes_per_line) return line;
    if (text.find_first_not_of(" \t\r") == std::string_view::npos) {
      opened = 0;
    } else if (++lines > bounds.lines) {
      return line;
    }
    for (char c : text) {
      if (c == '[') {
        ++opened;
      } else if (c == ']') {
        pairs += opened;
      }
    }
    if (pairs > bounds.bracket_pairs) return line;
    tables.add_line(text);
    if (tables.cells > bounds.table_cells) return line;
    line = next + 1;
  }
  return markdown.size();
}

bool markdown_within_bounds(std::string_view markdown, const MarkdownBounds& bounds) {
  return markdown_kept(markdown, bounds) == markdown.size();
}

}  // namespace update_bridge
