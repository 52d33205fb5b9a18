// Release notes' HTML as Qt's importer is given it (release_notes_sanitize
// .hpp), and what the page's bounds count the parser doing with it: whatever
// the input, what comes out is tags of the kept elements
// only, each closed in order, no deeper than the bound, no table inside a
// table, no attribute but a link's web or mail address, a task item's box
// and a cell's alignment, text whose "<" and ">" are escaped, and as many
// characters of text as it says, bulleted lists in parts of a bounded
// number of items, numbered items and blocks within their bounds; or nothing, when the parse builds more
// than its limit allows (which only spares an input the checks).

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "update_bridge/release_notes.hpp"
#include "update_bridge/release_notes_bounds.hpp"
#include "update_bridge/release_notes_sanitize.hpp"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::default_max_len(argc, argv, 256 * 1024);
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
  // (release_notes_bounds.hpp), read from any bytes; and the bytes as the
  // notes read them, which are UTF-8 whatever they were.
  const update_bridge::PageWork work = update_bridge::page_work(fuzz::as_text({data, size}));
  FUZZ_CHECK(work.deepest <= 4 + 3 * size);
  const std::string readable = update_bridge::readable_text(fuzz::as_text({data, size}));
  FUZZ_CHECK(update_bridge::readable_text(readable) == readable);
  const update_bridge::SanitizeLimits limits;
  const std::optional<update_bridge::SanitizedNotes> sanitized =
      update_bridge::sanitized_notes_body(fuzz::as_text({data, size}));
  // A parse past its limit gives nothing, which is what it must do.
  if (!sanitized) return 0;
  const update_bridge::SanitizedNotes& notes = *sanitized;
  const std::string_view html = notes.html;
  FUZZ_CHECK(html.find('\0') == std::string_view::npos);

  std::vector<std::string_view> open;
  // Items in each list open, the innermost last.
  std::vector<std::size_t> items;
  std::size_t numbered = 0;
  std::size_t blocks = 0;
  std::size_t units = 0;
  std::size_t at = 0;
  while (at < html.size()) {
    const std::size_t tag = html.find('<', at);
    const std::string_view text = html.substr(at, tag == std::string_view::npos ? html.size() - at : tag - at);
    FUZZ_CHECK(text.find('>') == std::string_view::npos);
    units += text_units(text);
    if (tag == std::string_view::npos) break;
    const std::size_t end = html.find('>', tag);
    FUZZ_CHECK(end != std::string_view::npos);
    std::string_view inside = html.substr(tag + 1, end - tag - 1);
    at = end + 1;
    if (inside.starts_with('/')) {
      FUZZ_CHECK(!open.empty() && open.back() == inside.substr(1));
      if (open.back() == "ul" || open.back() == "ol") items.pop_back();
      open.pop_back();
      continue;
    }
    const std::string_view name = inside.substr(0, inside.find(' '));
    const std::string_view attributes = inside.substr(name.size());
    if (name == "br" || name == "hr") {
      FUZZ_CHECK(attributes.empty());
      units += name == "br";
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
      // A part of a list goes on from the part just closed.
      FUZZ_CHECK(attributes.empty() || (attributes == " class=\"part\"" && html.substr(0, tag).ends_with("</ul>")));
    } else if (name == "td" || name == "th") {
      FUZZ_CHECK(attributes.empty() || attributes == " align=\"left\"" || attributes == " align=\"center\"" ||
                 attributes == " align=\"right\"");
    } else {
      FUZZ_CHECK(attributes.empty());
    }
    FUZZ_CHECK(name != "table" || std::find(open.begin(), open.end(), "table") == open.end());
    if (name == "ul" || name == "ol") items.push_back(0);
    open.push_back(name);
    FUZZ_CHECK(open.size() <= limits.depth);
  }
  FUZZ_CHECK(open.empty());
  FUZZ_CHECK(numbered <= limits.numbered_items && blocks <= limits.blocks);
  // A preformatted block starts with a line break of the writer's own.
  FUZZ_CHECK(units <= notes.characters + std::size_t(std::count(html.begin(), html.end(), '\n')));
  FUZZ_CHECK(notes.characters <= units);
  return 0;
}
