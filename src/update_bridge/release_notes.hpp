#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Release notes become one styled HTML page, whatever their format, before
// the update panel shows them.
namespace update_bridge {

// Notes longer than this are cut at a character boundary before rendering.
inline constexpr std::size_t kMaxRenderedNotesBytes = 1 << 20;

// Plain text as one HTML paragraph: the five special characters escaped and
// line feeds as <br>. Example: "a & b\n<c>" → "<p>a &amp; b<br>&lt;c&gt;</p>".
std::string plain_text_paragraph(std::string_view text);

// CommonMark with the table, strikethrough and task-list extensions, in the
// renderer's safe mode (raw HTML and script, file and data links dropped).
std::string markdown_to_html(std::string_view markdown);

// The whole page for `text` in `format`: a format containing "markdown"
// (ASCII case ignored) renders Markdown, else one containing "html" is used
// as it is, else the text is plain. NUL characters are removed from the
// result. Any thread.
std::string release_notes_page(std::string_view text, std::string_view format);

}  // namespace update_bridge
