#include "update_bridge/notes/markdown_bounds.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace update_bridge {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The list marker at `at` of `line`: "-", "+" or "*", or one to nine digits
// and "." or ")", followed by a blank or the line's end; its length, 0 for
// none. `first` says whether a numbered marker's number is 1.
std::size_t marker_length(std::string_view line, std::size_t at, bool* first) {
  std::size_t end = at;
  if (line[at] == '-' || line[at] == '+' || line[at] == '*') {
    end = at + 1;
    *first = true;
  } else {
    while (end < line.size() && end - at < 9 && digit(line[end])) ++end;
    if (end == at || end >= line.size() || (line[end] != '.' && line[end] != ')')) return 0;
    *first = end - at == 1 && line[at] == '1';
    ++end;
  }
  if (end < line.size() && !blank(line[end])) return 0;
  return end - at;
}

// Whether `text` (a line after its containers' markers and indentation)
// surely starts a block that is not a paragraph's continuation: an ATX
// heading or a code fence.
bool starts_a_block(std::string_view text) {
  std::size_t hashes = 0;
  while (hashes < text.size() && text[hashes] == '#') ++hashes;
  if (hashes >= 1 && hashes <= 6 && (hashes == text.size() || blank(text[hashes]))) return true;
  return text.starts_with("```") || text.starts_with("~~~");
}

// The containers a line leaves open, as far as its start tells: the list
// items by the columns their markers and their content start at (tabs
// stop every four columns), and the line's quote markers.
class Containers {
 public:
  // Reads `line`, and whether it surely starts a block (for the brackets'
  // paragraphs). Markers past `bound` open nothing: returns the bytes of the
  // line from the first of them to the line's content (what is left to drop
  // of it), none when the containers stay within the bound.
  std::pair<std::size_t, std::size_t> read(std::string_view line, std::size_t bound, bool* new_block) {
    std::size_t past = std::string_view::npos;
    const auto excess = [&](std::size_t content) {
      return past == std::string_view::npos ? std::pair{past, past} : std::pair{past, content};
    };
    std::size_t at = 0;
    std::size_t column = 0;
    std::size_t quotes = 0;
    bool markers = false;
    *new_block = false;
    const auto skip_blanks = [&] {
      while (at < line.size() && blank(line[at])) {
        column = line[at] == '\t' ? column + 4 - column % 4 : column + 1;
        ++at;
      }
    };
    while (true) {
      skip_blanks();
      if (at >= line.size()) break;
      if (line[at] == '>') {
        if (quotes + items_.size() == bound) {
          if (past == std::string_view::npos) past = at;
          ++at;
          ++column;
          continue;
        }
        ++quotes;
        ++at;
        ++column;
        continue;
      }
      bool first = false;
      const std::size_t length = marker_length(line, at, &first);
      if (length == 0) break;
      const std::size_t marker = column;
      const std::size_t marker_at = at;
      at += length;
      column += length;
      const std::size_t after = column;
      skip_blanks();
      const bool content = at < line.size();
      // The content starts after one to four blanks, else after one.
      const std::size_t content_column = content && column - after <= 4 ? column : after + 1;
      // A marker ends the items its column does not reach when it surely
      // starts an item: after a blank line, or a bulleted or first item
      // with content, or one after another marker of this line. Any other
      // may be a paragraph's lazy continuation: it ends nothing, and adds
      // an item unless it is beside one (an item of the same list).
      const bool surely = markers || !paragraph_ || (first && content);
      if (surely) close_beyond(marker);
      if (surely ||
          std::none_of(items_.begin(), items_.end(), [&](const Item& item) { return item.marker == marker; })) {
        if (quotes + items_.size() == bound) {
          if (past == std::string_view::npos) past = marker_at;
        } else {
          items_.push_back({marker, content_column});
        }
      }
      *new_block = *new_block || surely;
      markers = true;
      paragraph_ = content;
      if (!content) return excess(at);
    }
    if (markers) return excess(at);
    if (at >= line.size()) {
      // A blank line: the items go on; no paragraph does.
      paragraph_ = false;
      *new_block = true;
      return excess(at);
    }
    const std::string_view text = line.substr(at);
    const bool block = starts_a_block(text);
    if (!paragraph_ || block) {
      close_beyond(column);
      *new_block = true;
    }
    paragraph_ = !block;
    return excess(at);
  }

 private:
  struct Item {
    std::size_t marker;
    std::size_t content;
  };

  // Ends the items whose content starts past `column`.
  void close_beyond(std::size_t column) {
    while (!items_.empty() && items_.back().content > column) items_.pop_back();
  }

  std::vector<Item> items_;
  // Whether the line before was a paragraph's text, which the next may
  // continue lazily.
  bool paragraph_ = false;
};

}  // namespace

std::string bounded_markdown(std::string_view markdown, const MarkdownBounds& bounds, bool* cut) {
  std::string out;
  *cut = false;
  Containers containers;
  std::size_t weight = 0;
  // The paragraph the brackets are in: its lines so far, and where the "["
  // still open in it are.
  std::size_t paragraph_lines = 0;
  std::vector<std::size_t> open;
  for (std::size_t line = 0; line < markdown.size();) {
    const std::size_t next = std::min(markdown.find('\n', line), markdown.size());
    std::string_view text = markdown.substr(line, next - line);
    if (std::min(next + 1, markdown.size()) > bounds.bytes) {
      *cut = true;
      return out;
    }
    bool new_block = false;
    const auto [from, to] = containers.read(text, bounds.containers, &new_block);
    if (new_block) {
      paragraph_lines = 0;
      open.clear();
    }
    const std::size_t start = out.size();
    if (from != std::string_view::npos) {
      out.append(text.substr(0, from));
      text.remove_prefix(to);
    }
    out.append(text);
    for (std::size_t i = start; i < out.size(); ++i) {
      if (out[i] == '[') {
        open.push_back(i);
      } else if (out[i] == ']' && !open.empty()) {
        weight += paragraph_lines + 2 * (i - open.back()) + 64;
        open.pop_back();
      }
    }
    if (weight > bounds.bracket_weight) {
      out.resize(start);
      *cut = true;
      return out;
    }
    if (next < markdown.size()) out += '\n';
    ++paragraph_lines;
    line = next + 1;
  }
  return out;
}

}  // namespace update_bridge
