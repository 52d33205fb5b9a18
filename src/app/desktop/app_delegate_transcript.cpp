// The transcript of the current tab.
#include "app/desktop/app_delegate.hpp"
#include "app/desktop/builders.hpp"
#include "app/desktop/transcript_model.hpp"

namespace app::desktop {

void AppDelegate::render_transcript(bool) {
  AppDelegateState& s = *state_;
  platform::TextView* view = s.transcript.get();
  if (!view) return;
  // The lines' segments in the body font until the chat window draws the
  // transcript with its fonts and fades.
  platform::AttributedString text;
  const QFont font = platform::font(platform::FontName::RavovureDarive, 13);
  const TranscriptOptions options{s.show_timestamps, s.show_join_leave};
  const auto tabs = s.tabs.borrow();
  if (s.current_tab < tabs->size()) {
    for (const TranscriptEntry& entry : (*tabs)[s.current_tab].transcript) {
      const std::optional<TranscriptLine> line = transcript_line(entry, options);
      if (!line) continue;
      for (const TranscriptSegment& segment : line->segments)
        append_styled_text(text, segment.text, font, segment.color, {});
    }
  }
  // The last line's break would leave an empty line below it.
  if (!text.empty() && text.runs().back().text.endsWith(QLatin1Char('\n'))) text.runs().back().text.chop(1);
  view->set_attributed_text(text);
}

void AppDelegate::advanceMessageTextAnimation(platform::View*) {}

void AppDelegate::stop_text_fades() {}

std::string AppDelegate::format_receive_time() const { return state_->time_formatter.format(QTime::currentTime()); }

void AppDelegate::append_transcript_entry(std::optional<std::uint8_t> slot, TranscriptBody body) {
  AppendOutcome out;
  {
    auto tabs = state_->tabs.borrow_mut();
    out = app::desktop::append_transcript_entry(*tabs, state_->current_tab, slot, std::move(body), format_receive_time());
  }
  if (!out.tab) return;
  if (*out.tab == state_->current_tab)
    render_transcript(true);
  else if (out.marked_unread)
    render_channel_tabs();
}

std::optional<std::pair<std::uint32_t, platform::Rect>> AppDelegate::user_handle_at_point(platform::Point) const {
  return std::nullopt;
}

}  // namespace app::desktop
