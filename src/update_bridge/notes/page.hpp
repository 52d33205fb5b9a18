#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "update_bridge/notes/bounds.hpp"
#include "update_bridge/notes/sanitize.hpp"

// Release notes become one styled HTML page, whatever their format, before
// the update panel shows them.
namespace update_bridge {

// Notes shown as plain text longer than this are cut at the end of a
// line (or, in a line this long, between characters), and an ellipsis
// marks the cut: as much as notes may be.
inline constexpr std::size_t kMaxPlainNotesBytes = kMaxNotesBytes;

// `text` as UTF-8 that reads, its lines ending in line feeds: each stretch
// of bytes that are not UTF-8 becomes one replacement character (U+FFFD),
// which is all a reader can make of it, and a carriage return, alone or
// before a line feed, a line feed. Example: "a\x80\xff b\r\nc\rd" →
// "a\uFFFD b\nc\nd".
std::string readable_text(std::string_view text);

// Plain text as one HTML paragraph: the five special characters escaped and
// line feeds as <br>. Example: "a & b\n<c>" → "<p>a &amp; b<br>&lt;c&gt;</p>".
std::string plain_text_paragraph(std::string_view text);

// The whole page for `text` (readable_text() of it) in `format`: a format
// containing "markdown" (ASCII case ignored) renders Markdown
// (markdown_html(), notes/markdown.hpp), else one containing
// "html" is used as it is, else the text is plain. Notes past their bounds
// (bounded_markdown(), the HTML's budget, page_kept() of kMaxNotesBytes, or
// kMaxPlainNotesBytes) keep their beginning, end in an ellipsis, and `cut`
// says so; what the page holds once sanitized is bounded by the sanitizer
// (notes/sanitize.hpp). NUL characters are removed from the
// result. Any thread.
std::string release_notes_page(std::string_view text, std::string_view format, bool* cut = nullptr);

// True when `format` names Markdown or HTML, which take converting; any
// other format is plain text.
bool notes_are_rich(std::string_view format);

// What Qt's importer is given for `page` (any HTML, a page of
// release_notes_page() or not): what sanitized_notes_body()
// (notes/sanitize.hpp) keeps of its body, the body of our template
// when the page is one of ours, else the whole page, then put into the
// template; and how many characters that holds. None only once it is no
// longer `wanted`. Any thread.
struct SanitizedPage {
  std::string html;
  std::size_t characters = 0;
  // The notes end early (SanitizedNotes::cut).
  bool cut = false;
};
std::optional<SanitizedPage> sanitized_release_notes_page(std::string_view page, const SanitizeLimits& limits = {},
                                                          const std::function<bool()>& wanted = {});

}  // namespace update_bridge
