#include "update_bridge/release_notes.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>

#include "update_bridge/release_notes_bounds.hpp"
#include "update_bridge/release_notes_sanitize.hpp"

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

std::string markdown_to_html(std::string_view markdown) {
  static std::once_flag registered;
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

  // HTML blocks and inline HTML written as they are, links with their
  // addresses: notes written for a hosting site's release page use HTML
  // for what Markdown lacks, and the sanitizer, which reads the page
  // before Qt's importer does, keeps their text and drops what HTML notes
  // may not have.
  const int options = CMARK_OPT_DEFAULT | CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_UNSAFE;
  std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(cmark_parser_new(options), cmark_parser_free);
  if (!parser) return {};
  for (const char* name : {"table", "strikethrough", "tasklist"}) {
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
  }
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(cmark_parser_finish(parser.get()), cmark_node_free);
  if (!document) return {};
  char* html = cmark_render_html(document.get(), options, cmark_parser_get_syntax_extensions(parser.get()));
  if (html == nullptr) return {};
  std::string out(html);
  std::free(html);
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
    out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
  }
  return out;
}

std::string release_notes_page(std::string_view written, std::string_view format, bool* cut) {
  const std::string text = readable_text(written);
  const std::string lower = lower_ascii(format);
  std::string body;
  bool kept_all = true;
  // The bytes bound the notes as written; the HTML the Markdown renderer
  // makes of them is bounded by what its parse costs.
  PageBounds bounds;
  if (lower.find("markdown") != std::string::npos) {
    const std::size_t kept = markdown_kept(text);
    kept_all = kept == text.size();
    body = markdown_to_html(std::string_view(text).substr(0, kept));
    bounds.bytes = std::numeric_limits<std::size_t>::max();
  } else if (lower.find("html") != std::string::npos) {
    body = std::string(text);
  } else {
    if (cut != nullptr) *cut = false;
    return plain_release_notes_page(text);
  }
  std::erase(body, '\0');
  if (const std::size_t kept = page_kept(body, bounds); kept < body.size()) {
    body.resize(kept);
    kept_all = false;
  }
  if (cut != nullptr) *cut = !kept_all;
  return page_around(body);
}

bool notes_are_rich(std::string_view format) {
  const std::string lower = lower_ascii(format);
  return lower.find("markdown") != std::string::npos || lower.find("html") != std::string::npos;
}

std::string plain_release_notes_page(std::string_view text) {
  return page_around(plain_text_paragraph(capped(readable_text(text), kMaxPlainNotesBytes)));
}

std::optional<SanitizedPage> sanitized_release_notes_page(std::string_view page, const SanitizeLimits& limits,
                                                          const std::function<bool()>& wanted) {
  std::optional<SanitizedNotes> body = sanitized_notes_body(page, limits, wanted);
  if (!body) return std::nullopt;
  return SanitizedPage{page_around(body->html), body->characters, body->cut};
}

}  // namespace update_bridge
