#include "update_bridge/notes/page.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "update_bridge/notes/bounds.hpp"
#include "update_bridge/notes/page_work.hpp"
#include "update_bridge/notes/markdown.hpp"
#include "update_bridge/notes/markdown_bounds.hpp"
#include "update_bridge/notes/sanitize.hpp"

namespace update_bridge {
namespace {

// Lines 1 to 16 of the page up to the body, and what follows the body.
constexpr std::string_view kPageHead =
    "<!doctype html>\n"
    "<html><head><meta charset=\"utf-8\"><style>\n"
    "body { margin: 0; color: #dbe7f7; font-family: 'RavovureDarive-Zezeraz', -apple-system, "
    "sans-serif; font-size: 14px; line-height: 22px; }\n"
    "h1, h2, h3 { color: #62c9ff; font-family: 'Eurostile-Bol', -apple-system, sans-serif; }\n"
    "h1 { margin: 0 0 20px; font-size: 20px; line-height: 28px; }\n"
    "h2 { margin: 22px 0 14px; font-size: 17px; line-height: 25px; }\n"
    "h3 { margin: 20px 0 12px; font-size: 15px; line-height: 23px; }\n"
    "p { margin: 0 0 16px; }\n"
    "ul, ol { margin: 10px 0 20px 26px; padding: 0; }\n"
    "li { margin: 8px 0; line-height: 22px; }\n"
    "li ul, li ol { margin-top: 8px; margin-bottom: 8px; }\n"
    "ul.part { margin-top: 0; }\n"
    "blockquote { margin: 20px 0; padding: 10px 14px; border-left: 3px solid #3eb8ff; color: #9fb5cf; }\n"
    "strong { color: #f2f7ff; } code { color: #8edaff; font-family: Menlo, monospace; }\n"
    "a { color: #3eb8ff; text-decoration: none; }\n"
    "</style></head><body>";
constexpr std::string_view kPageTail = "</body></html>";

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

// At most `bytes` bytes, ending at the end of a line, or, when the first
// line is longer, between characters, with an ellipsis where it was cut.
// Example: ("abc\ndef", 5) → "abc…".
std::string capped(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return std::string(text);
  std::size_t end = text.rfind('\n', bytes);
  if (end == std::string_view::npos) {
    // Back to the start of the character the cut falls in.
    auto at = static_cast<std::int32_t>(bytes);
    U8_SET_CP_START(reinterpret_cast<const std::uint8_t*>(text.data()), 0, at);
    end = static_cast<std::size_t>(at);
  }
  return std::string(text.substr(0, end)) + "\u2026";
}

bool same_tag(std::string_view name, std::string_view lower) {
  return name.size() == lower.size() && std::equal(name.begin(), name.end(), lower.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
         });
}

// `html` with an ellipsis where its text ends when `cut`, where the HTML
// parser keeps it: before the end tags it ends with (in the last item,
// paragraph or cell), but after a table they close, whose parser would
// move text written between its rows to before it, and after elements
// whose text is not shown. Example: ("<ul><li>a</li></ul>", true) →
// "<ul><li>a…</li></ul>"; ("<table><tr><td>a</td></tr></table>", true) →
// "<table><tr><td>a</td></tr></table>…".
std::string with_ellipsis(std::string_view html, bool cut) {
  std::string out(html);
  if (!cut) return out;
  // The end tags the page ends with, from the last.
  std::size_t at = out.size();
  for (std::size_t end = out.size();;) {
    while (end > 0 && (out[end - 1] == '\n' || out[end - 1] == ' ' || out[end - 1] == '\t')) --end;
    if (end == 0 || out[end - 1] != '>') break;
    const std::size_t tag = out.rfind("</", end - 1);
    if (tag == std::string::npos || out.find('<', tag + 1) < end) break;
    std::size_t name_end = tag + 2;
    while (name_end < end - 1 && out[name_end] != ' ' && out[name_end] != '\t' && out[name_end] != '\n') ++name_end;
    const std::string_view name = std::string_view(out).substr(tag + 2, name_end - tag - 2);
    bool hidden = false;
    for (const std::string_view not_shown : {"script", "style", "svg", "math", "title", "textarea", "select"}) {
      hidden = hidden || same_tag(name, not_shown);
    }
    if (same_tag(name, "table") || hidden) break;
    at = tag;
    end = tag;
  }
  out.insert(at, "\u2026");
  return out;
}

std::string page_around(std::string_view body) {
  std::string page;
  page.reserve(kPageHead.size() + body.size() + kPageTail.size());
  page += kPageHead;
  page += body;
  page += kPageTail;
  std::erase(page, '\0');
  return page;
}

}  // namespace

std::string plain_text_paragraph(std::string_view text) {
  std::string out = "<p>";
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\n': out += "<br>"; break;
      default: out += c;
    }
  }
  out += "</p>";
  return out;
}

std::string readable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool unreadable = false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t at = 0; at < length;) {
    // ICU's rule of what is UTF-8: a stray byte, a sequence cut short, an
    // overlong form, a surrogate or a code point past U+10FFFF is not.
    const std::int32_t start = at;
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c < 0) {
      if (!unreadable) out += "\xef\xbf\xbd";
      unreadable = true;
      continue;
    }
    unreadable = false;
    if (c == '\r') {
      // Alone or before a line feed, the end of a line.
      if (at < length && bytes[at] == '\n') ++at;
      c = '\n';
    }
    if (c == '\n') {
      out += '\n';
      continue;
    }
    out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
  }
  return out;
}

std::string release_notes_page(std::string_view written, std::string_view format, bool* cut) {
  const std::string text = readable_text(written);
  const std::string lower = lower_ascii(format);
  std::string body;
  bool kept_all = true;
  if (lower.find("markdown") != std::string::npos) {
    bool cut_markdown = false;
    MarkdownHtml markdown = markdown_html(bounded_markdown(text, {}, &cut_markdown));
    body = std::move(markdown.html);
    kept_all = !cut_markdown && !markdown.cut;
    if (!kept_all) body.insert(markdown.last_text, "\u2026");
    // What the parser does with the HTML the Markdown became, as with any
    // page.
    if (const std::size_t within = page_kept(body); within < body.size()) {
      body = with_ellipsis(std::string_view(body).substr(0, within), true);
      kept_all = false;
    }
  } else if (lower.find("html") != std::string::npos) {
    const std::size_t kept = page_kept(text, {.bytes = kMaxNotesBytes});
    body = with_ellipsis(std::string_view(text).substr(0, kept), kept < text.size());
    kept_all = kept == text.size();
  } else {
    const std::string plain = capped(text, kMaxPlainNotesBytes);
    kept_all = plain.size() == text.size();
    body = plain_text_paragraph(plain);
  }
  if (cut != nullptr) *cut = !kept_all;
  return page_around(body);
}

bool notes_are_rich(std::string_view format) {
  const std::string lower = lower_ascii(format);
  return lower.find("markdown") != std::string::npos || lower.find("html") != std::string::npos;
}

std::optional<SanitizedPage> sanitized_release_notes_page(std::string_view page, const SanitizeLimits& limits,
                                                          const std::function<bool()>& wanted) {
  // The template goes around what is kept of the body: were it read with
  // the body, an element the body leaves open (<xmp>, <plaintext>) would
  // show its end as text.
  if (page.starts_with(kPageHead) && page.ends_with(kPageTail) && page.size() >= kPageHead.size() + kPageTail.size()) {
    page = page.substr(kPageHead.size(), page.size() - kPageHead.size() - kPageTail.size());
  }
  std::optional<SanitizedNotes> body = sanitized_notes_body(page, limits, wanted);
  if (!body) return std::nullopt;
  return SanitizedPage{page_around(body->html), body->characters, body->cut};
}

}  // namespace update_bridge
