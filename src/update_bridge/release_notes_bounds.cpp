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

bool page_within_bounds(std::string_view body, const PageBounds& bounds) {
  if (body.size() > bounds.bytes) return false;
  if (std::size_t(std::count(body.begin(), body.end(), '<')) > bounds.tag_starts) return false;
  const PageWork work = page_work(body);
  return work.work <= bounds.work && work.attribute_pairs <= bounds.attribute_pairs;
}

std::size_t markdown_table_cells(std::string_view markdown) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at <= markdown.size();) {
    const std::size_t next = std::min(markdown.find('\n', at), markdown.size());
    lines.push_back(markdown.substr(at, next - at));
    at = next + 1;
  }
  // Walked from the end: how many lines follow each one before a blank
  // line, where a table ends at the latest.
  std::size_t cells = 0;
  std::size_t rows_after = 0;
  for (std::size_t i = lines.size(); i-- > 0;) {
    const std::string_view text = content_of(lines[i]);
    const bool blank = text.empty() || text == "\r";
    if (const std::size_t columns = blank ? 0 : delimiter_columns(lines[i]); columns > 0) {
      // The header above and every line after, each padded to the columns.
      cells += columns * (rows_after + 1);
    }
    rows_after = blank ? 0 : rows_after + 1;
  }
  return cells;
}

bool markdown_within_bounds(std::string_view markdown, const MarkdownBounds& bounds) {
  if (markdown.size() > bounds.bytes) return false;
  std::size_t opened = 0;
  std::size_t pairs = 0;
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
    if (text.find_first_not_of(" \t\r") == std::string_view::npos) opened = 0;
    for (char c : text) {
      if (c == '[') {
        ++opened;
      } else if (c == ']') {
        pairs += opened;
      }
    }
    if (pairs > bounds.bracket_pairs) return false;
    line = next + 1;
  }
  return markdown_table_cells(markdown) <= bounds.table_cells;
}

}  // namespace update_bridge
