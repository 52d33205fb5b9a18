// Release notes' HTML as Qt's importer is given it (release_notes_sanitize
// .hpp), and what the page's bounds count the parser doing with it: whatever
// the input, the sanitizer gives notes, having read the beginning the page's
// bounds keep and allocated no more than they counted; what comes out is
// tags of the kept elements only, each closed in order, no deeper than the
// bound, no table inside a table, no attribute but a link's web or mail
// address, a task item's box, a cell's alignment and a list's part and own
// numbers, text whose "<" and ">" are escaped, and as many characters of
// text as it says, bulleted lists in parts of a bounded number of items,
// numbered items, blocks (a line of preformatted text one, a paragraph
// separator one), line breaks and table cells (each row as wide as its
// table's widest) within their bounds.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "update_bridge/notes/page.hpp"
#include "update_bridge/notes/bounds.hpp"
#include "update_bridge/notes/page_work.hpp"
#include "update_bridge/notes/sanitize.hpp"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // A page one byte longer than the parser is given whole (the HTML a
  // Markdown note becomes may be that long).
  fuzz::default_max_len(argc, argv, update_bridge::PageBounds{}.bytes + 1);
  return 0;
}

namespace {

constexpr std::array<std::string_view, 29> kElements = {
    "p",     "h1", "h2", "h3", "h4", "h5",     "h6", "ul", "ol", "li",   "dl", "dt", "dd",  "blockquote", "pre",
    "table", "tr", "td", "th", "a",  "strong", "b",  "em", "i",  "code", "s",  "u",  "sub", "sup"};

bool kept(std::string_view name) {
  return name == "div" || std::find(kElements.begin(), kElements.end(), name) != kElements.end();
}

bool starts_with_scheme(std::string_view href) {
  std::string lower(href.substr(0, 8));
  for (char& c : lower) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("mailto:");
}

// The characters of text between the tags, in UTF-16 units, each escape
// counting one.
std::size_t text_units(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (text[i] == '&') {
      const std::size_t end = text.find(';', i);
      FUZZ_CHECK(end != std::string_view::npos);
      const std::string_view escape = text.substr(i, end + 1 - i);
      FUZZ_CHECK(escape == "&amp;" || escape == "&lt;" || escape == "&gt;" || escape == "&quot;");
      units += 1;
      i = end;
    } else if ((byte & 0xC0) != 0x80) {
      units += byte >= 0xF0 ? 2 : 1;
    }
  }
  return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // What the parser would do with the input, as the page's bounds count it
  // (notes/bounds.hpp), read from any bytes; and the bytes as the
  // notes read them, which are UTF-8 whatever they were.
  const update_bridge::PageWork work = update_bridge::page_work(fuzz::as_text({data, size}));
  FUZZ_CHECK(work.deepest <= 4 + 3 * size);
  const std::string readable = update_bridge::readable_text(fuzz::as_text({data, size}));
  FUZZ_CHECK(update_bridge::readable_text(readable) == readable);
  const update_bridge::SanitizeLimits limits;
  const std::optional<update_bridge::SanitizedNotes> sanitized =
      update_bridge::sanitized_notes_body(fuzz::as_text({data, size}));
  // The sanitizer refuses nothing: it reads the beginning of the page within
  // its bounds, and allocates no more than they counted for it.
  FUZZ_CHECK(sanitized.has_value());
  const update_bridge::SanitizedNotes& notes = *sanitized;
  const std::string_view input = fuzz::as_text({data, size});
  const std::size_t read = update_bridge::page_kept(input, limits.page);
  FUZZ_CHECK(notes.cut || read == input.size());
  FUZZ_CHECK(notes.allocations <= update_bridge::page_work(input.substr(0, read)).allocations);
  const std::string_view html = notes.html;
  FUZZ_CHECK(html.find('\0') == std::string_view::npos);

  std::vector<std::string_view> open;
  // Items in each list open, the innermost last.
  std::vector<std::size_t> items;
  std::size_t numbered = 0;
  std::size_t blocks = 0;
  std::size_t line_breaks = 0;
  // Each table open: its rows, its widest row, the cells of its last row;
  // and the cells of all tables, each row as wide as its table's widest.
  struct Table {
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::size_t row = 0;
  };
  std::vector<Table> tables;
  std::size_t cells = 0;
  std::size_t units = 0;
  std::size_t at = 0;
  while (at < html.size()) {
    const std::size_t tag = html.find('<', at);
    const std::string_view text = html.substr(at, tag == std::string_view::npos ? html.size() - at : tag - at);
    FUZZ_CHECK(text.find('>') == std::string_view::npos);
    units += text_units(text);
    // Each line of preformatted text is a block of its own, but for the
    // line break the writer puts after <pre>, which Qt drops; and so is
    // each paragraph separator anywhere.
    if (std::find(open.begin(), open.end(), "pre") != open.end()) {
      blocks += std::size_t(std::count(text.begin(), text.end(), '\n'));
      if (html.substr(0, at).ends_with("<pre>") && text.starts_with('\n')) --blocks;
    }
    for (std::size_t separator = text.find("\u2029"); separator != std::string_view::npos;
         separator = text.find("\u2029", separator + 1)) {
      ++blocks;
    }
    if (tag == std::string_view::npos) break;
    const std::size_t end = html.find('>', tag);
    FUZZ_CHECK(end != std::string_view::npos);
    std::string_view inside = html.substr(tag + 1, end - tag - 1);
    at = end + 1;
    if (inside.starts_with('/')) {
      FUZZ_CHECK(!open.empty() && open.back() == inside.substr(1));
      if (open.back() == "ul" || open.back() == "ol") items.pop_back();
      if (open.back() == "table") {
        cells += tables.back().rows * tables.back().columns;
        tables.pop_back();
      }
      open.pop_back();
      continue;
    }
    const std::string_view name = inside.substr(0, inside.find(' '));
    const std::string_view attributes = inside.substr(name.size());
    if (name == "br" || name == "hr") {
      FUZZ_CHECK(attributes.empty());
      units += name == "br";
      line_breaks += name == "br";
      blocks += name == "hr";
      continue;
    }
    if (name == "p" || name == "li" || name == "div" || name == "pre" || name == "blockquote" || name == "td" ||
        name == "th" || name == "dt" || name == "dd" || (name.size() == 2 && name[0] == 'h')) {
      ++blocks;
    }
    FUZZ_CHECK(kept(name));
    if (name == "a") {
      FUZZ_CHECK(attributes.starts_with(" href=\"") && attributes.ends_with('"'));
      const std::string_view href = attributes.substr(7, attributes.size() - 8);
      FUZZ_CHECK(href.find('"') == std::string_view::npos && starts_with_scheme(href));
    } else if (name == "li") {
      FUZZ_CHECK(attributes.empty() || attributes == " class=\"checked\"" || attributes == " class=\"unchecked\"");
      FUZZ_CHECK(!items.empty() && (open.back() == "ul" || open.back() == "ol"));
      FUZZ_CHECK(++items.back() <= update_bridge::kBulletedListPart || open.back() == "ol");
      numbered += open.back() == "ol";
    } else if (name == "ul") {
      // A part of a list goes on from the part just closed; a list that
      // writes its own numbers draws none.
      constexpr std::string_view own_numbers = " style=\"list-style-type: none\"";
      std::string_view part = attributes;
      if (part.ends_with(own_numbers)) part.remove_suffix(own_numbers.size());
      FUZZ_CHECK(part.empty() || (part == " class=\"part\"" && html.substr(0, tag).ends_with("</ul>")));
    } else if (name == "td" || name == "th") {
      // Its alignment, then the width the first row of a long table's part
      // gives its column.
      std::string_view align = attributes;
      if (const std::size_t width = align.find(" width=\""); width != std::string_view::npos) {
        const std::string_view percent = align.substr(width + 8);
        FUZZ_CHECK(percent.ends_with("%\"") && percent.size() >= 3 && percent.size() <= 5);
        FUZZ_CHECK(percent.substr(0, percent.size() - 2).find_first_not_of("0123456789") == std::string_view::npos);
        align = align.substr(0, width);
      }
      FUZZ_CHECK(align.empty() || align == " align=\"left\"" || align == " align=\"center\"" ||
                 align == " align=\"right\"");
    } else if (name == "table") {
      // A long table is written in parts, each after the first told by its
      // cell padding and right after the part before.
      const std::string later =
          " width=\"100%\" cellpadding=\"" + std::to_string(update_bridge::kTablePartPadding) + "\"";
      FUZZ_CHECK(attributes.empty() || attributes == " width=\"100%\"" ||
                 (attributes == later && html.substr(0, tag).ends_with("</table>")));
    } else {
      FUZZ_CHECK(attributes.empty());
    }
    FUZZ_CHECK(name != "table" || std::find(open.begin(), open.end(), "table") == open.end());
    if (name == "table") tables.push_back({});
    if (name == "tr") {
      ++tables.back().rows;
      tables.back().row = 0;
    }
    if (name == "td" || name == "th") tables.back().columns = std::max(tables.back().columns, ++tables.back().row);
    if (name == "ul" || name == "ol") items.push_back(0);
    open.push_back(name);
    FUZZ_CHECK(open.size() <= limits.depth);
  }
  FUZZ_CHECK(open.empty());
  FUZZ_CHECK(numbered <= limits.document.numbered_items && blocks <= limits.document.blocks);
  FUZZ_CHECK(line_breaks <= limits.document.line_breaks && cells <= limits.document.table_cells);
  // A preformatted block starts with a line break of the writer's own.
  FUZZ_CHECK(units <= notes.characters + std::size_t(std::count(html.begin(), html.end(), '\n')));
  FUZZ_CHECK(notes.characters <= units);
  return 0;
}
