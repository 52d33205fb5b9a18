/*
 * Gives a line's segments their fonts and paragraph style and joins them as attributed text.
 * Indents measured for time prefixes are kept for later lines until they are forgotten, so a
 * line's indent can come from an earlier one.
 */
#include "app/desktop/chat/transcript_view.hpp"

#include <QFontMetricsF>

#include "app/platform/font.hpp"

namespace app::desktop {

TranscriptStyle::TranscriptStyle()
    : body_(platform::font(platform::FontName::RavovureDarive, 13)),
      name_(platform::font(platform::FontName::EurostileBold, 13)),
      time_(platform::font(platform::FontName::EurostileRegular, 12)) {
  base_.line_spacing = 2;
  base_.paragraph_spacing = 5;
}

platform::AttributedString TranscriptStyle::attributed(const TranscriptLine& line) {
  platform::ParagraphStyle paragraph = base_;
  if (line.prefix_length > 0) {
    // Relies on the prefix being the first segment, where transcript_line puts it. "[9:05 AM]  "
    // and "[9:47 AM]  " both have 11 characters, so the second takes the first one's width.
    auto it = indents_.find(line.prefix_length);
    if (it == indents_.end())
      it = indents_.emplace(line.prefix_length, QFontMetricsF(time_).horizontalAdvance(line.segments.front().text))
               .first;
    paragraph.head_indent = it->second;
  }
  platform::AttributedString text;
  for (const TranscriptSegment& s : line.segments) {
    platform::TextRun run;
    run.text = s.text;
    run.font = s.font == TranscriptFont::Name ? name_ : s.font == TranscriptFont::Time ? time_ : body_;
    run.color = s.color;
    run.paragraph = paragraph;
    run.underline = s.underline;
    if (s.user_handle) run.user_handle = QString::number(*s.user_handle);
    run.line_break = s.line_end;
    text.append(std::move(run));
  }
  return text;
}

}  // namespace app::desktop
