#include "update_bridge/release_notes.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "update_bridge/release_notes_bounds.hpp"
#include "update_bridge/release_notes_sanitize.hpp"

namespace update_bridge {
namespace {

// Lines 1 to 15 of the page up to the body, and what follows the body.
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

// At most `bytes` bytes and `lines` lines, never ending inside a UTF-8
// sequence, with an ellipsis where it was cut.
// Example: ("abc\ndef", 100, 1) → "abc…".
std::string capped(std::string_view text, std::size_t bytes, std::size_t lines) {
  std::size_t end = std::min(text.size(), bytes);
  std::size_t breaks = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n' && ++breaks == lines) {
      end = i;
      break;
    }
  }
  if (end == text.size()) return std::string(text);
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "\u2026";
}

// The length of the UTF-8 sequence at `at`, 0 when the bytes there are not
// one (a stray continuation byte, a sequence cut short, too long a form, a
// surrogate, a code point past U+10FFFF).
std::size_t sequence_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned lead = byte(at);
  if (lead < 0x80) return 1;
  const auto continuation = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
    return byte(i) >= low && byte(i) <= high;
  };
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(at + 1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = lead == 0xED ? 0x9F : 0xBF;
    return continuation(at + 1, low, high) && continuation(at + 2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    return continuation(at + 1, low, high) && continuation(at + 2) && continuation(at + 3) ? 4 : 0;
  }
  return 0;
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

  // Safe mode is the renderer's default: CMARK_OPT_UNSAFE is never set.
  const int options = CMARK_OPT_DEFAULT | CMARK_OPT_VALIDATE_UTF8;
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
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = sequence_at(text, at);
    if (length == 0) {
      if (!unreadable) out += "\xef\xbf\xbd";
      unreadable = true;
      ++at;
      continue;
    }
    unreadable = false;
    out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

std::string release_notes_page(std::string_view written, std::string_view format) {
  const std::string text = readable_text(written);
  const std::string lower = lower_ascii(format);
  std::string body;
  if (lower.find("markdown") != std::string::npos) {
    if (!markdown_within_bounds(text)) return plain_release_notes_page(text);
    body = markdown_to_html(text);
  } else if (lower.find("html") != std::string::npos) {
    body = std::string(text);
  } else {
    return plain_release_notes_page(text);
  }
  std::erase(body, '\0');
  if (!page_within_bounds(body)) return plain_release_notes_page(text);
  return page_around(body);
}

bool notes_are_rich(std::string_view format) {
  const std::string lower = lower_ascii(format);
  return lower.find("markdown") != std::string::npos || lower.find("html") != std::string::npos;
}

std::string plain_release_notes_page(std::string_view text) {
  return page_around(plain_text_paragraph(capped(readable_text(text), kMaxPlainNotesBytes, kMaxPlainNotesLines)));
}

std::optional<SanitizedPage> sanitized_release_notes_page(std::string_view page, const SanitizeLimits& limits,
                                                          const std::function<bool()>& wanted) {
  std::optional<SanitizedNotes> body = sanitized_notes_body(page, limits, wanted);
  if (!body) return std::nullopt;
  return SanitizedPage{page_around(body->html), body->characters};
}

}  // namespace update_bridge
