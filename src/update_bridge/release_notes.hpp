#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "update_bridge/release_notes_sanitize.hpp"

// Release notes become one styled HTML page, whatever their format, before
// the update panel shows them.
namespace update_bridge {

// Notes shown as plain text longer than this are cut at the end of a
// line (or, in a line this long, between characters), and an ellipsis
// marks the cut: as much as a page may hold.
inline constexpr std::size_t kMaxPlainNotesBytes = 256 * 1024;

// `text` as UTF-8 that reads: each stretch of bytes that are not UTF-8
// becomes one replacement character (U+FFFD), which is all a reader can
// make of it. Example: "a\x80\xff b" → "a\uFFFD b".
std::string readable_text(std::string_view text);

// Plain text as one HTML paragraph: the five special characters escaped and
// line feeds as <br>. Example: "a & b\n<c>" → "<p>a &amp; b<br>&lt;c&gt;</p>".
std::string plain_text_paragraph(std::string_view text);

// CommonMark with the table, strikethrough and task-list extensions. HTML
// in the Markdown passes through as CommonMark has it, and links keep
// their addresses: the page is sanitized, as HTML notes are, before Qt
// imports it (release_notes_sanitize.hpp).
std::string markdown_to_html(std::string_view markdown);

// The whole page for `text` (readable_text() of it) in `format`: a format
// containing "markdown" (ASCII case ignored) renders Markdown, else one
// containing "html" is used as it is, else the text is plain. Markdown or
// a page past their bounds (release_notes_bounds.hpp) keep what is within
// them (markdown_kept(), page_kept()), and `cut` says so; what the page
// holds once imported is bounded by release_notes_document(). NUL
// characters are removed from the result. Any thread.
std::string release_notes_page(std::string_view text, std::string_view format, bool* cut = nullptr);

// True when `format` names Markdown or HTML, which take converting; any
// other format is plain text.
bool notes_are_rich(std::string_view format);

// The page of `text` (readable_text() of it) as plain text, whatever its
// format. Any thread.
std::string plain_release_notes_page(std::string_view text);

// What Qt's importer is given for `page` (any HTML, a page of
// release_notes_page() or not): the template around what
// sanitized_notes_body() (release_notes_sanitize.hpp) keeps of its body,
// and how many characters that holds; none when its parse builds more
// than `limits` allow or is no longer `wanted`. Any thread.
struct SanitizedPage {
  std::string html;
  std::size_t characters = 0;
  // The notes end early (SanitizedNotes::cut).
  bool cut = false;
};
std::optional<SanitizedPage> sanitized_release_notes_page(std::string_view page, const SanitizeLimits& limits = {},
                                                          const std::function<bool()>& wanted = {});

}  // namespace update_bridge
