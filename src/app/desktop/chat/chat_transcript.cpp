// The transcript of the current tab: lines are added at the end and the
// oldest taken out in place, new lines fade in, and the view follows the
// newest line only while the reader is at the bottom.
#include <QTimer>

#include <algorithm>
#include <limits>

#include "app/desktop/chat/chat_controller.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/controls/animation_helpers.hpp"

namespace app::desktop {
namespace {

constexpr double kEnd = std::numeric_limits<double>::max() / 4;

}  // namespace

TranscriptStyle& ChatController::style() {
  if (!transcript_style_) transcript_style_ = std::make_unique<TranscriptStyle>();
  return *transcript_style_;
}

TranscriptOptions ChatController::options() const { return model_.transcript_options(); }

// Draws every running fade at its step; a fade at its last step shows the
// stored colours. The transcript's colours are opaque, so each run in its
// colour with the step's alpha is the line drawn at that opacity, which
// costs what drawing the line costs.
void ChatController::apply_fade_colors() {
  platform::TextView* view = transcript.get();
  if (!view) return;
  std::vector<std::pair<platform::TextRange, double>> opacities;
  for (const TextFade& fade : text_fades_) {
    if (fade.runs.empty()) continue;
    const qsizetype start = fade.runs.front().start;
    const qsizetype end = fade.runs.back().start + fade.runs.back().length;
    opacities.push_back({{start, end - start}, fade_alpha(fade.step)});
  }
  view->set_temporary_opacities(opacities);
}

void ChatController::begin_transcript_change() {
  TranscriptFlush& flush = transcript_flush_;
  if (!flush.captured && chat_scroll_view) {
    const ScrollSnapshot snapshot = capture_scroll(*chat_scroll_view.get());
    flush.captured = true;
    flush.origin = snapshot.origin;
    flush.pinned = snapshot.pinned;
  }
  if (!transcript_redraw_.request()) return;
  // Lines added until the change is finished grow the view once.
  if (platform::TextView* view = transcript.get()) view->begin_batch();
}

// The view takes the tick's lines: the entries of lines the bound took go,
// the waiting lines come, fading those that should, and the reader keeps
// the place.
void ChatController::draw_transcript_change() {
  TranscriptFlush flush = std::exchange(transcript_flush_, {});
  platform::TextView* view = transcript.get();
  TranscriptShown& shown = transcript_shown_;
  if (view && shown.tab) {
    // The entries of the lines the bound took go, and the reader keeps the
    // place by the height they took.
    const auto kept = std::lower_bound(shown.drawn.begin(), shown.drawn.end(), shown.first);
    if (kept != shown.drawn.begin()) {
      view->fit_to_text();
      const double height = view->frame().height;
      view->remove_first_entries(int(kept - shown.drawn.begin()));
      view->fit_to_text();
      flush.removed_height += height - view->frame().height;
      shown.drawn.erase(shown.drawn.begin(), kept);
    }
    if (!flush.waiting.empty()) {
      const std::vector<platform::TextRange> ranges = view->append(flush.waiting);
      const std::deque<std::uint64_t>& numbers = flush.waiting_numbers;
      shown.drawn.insert(shown.drawn.end(), numbers.begin(), numbers.end());
      // Only the newest fades can run at once; older ones would end at once.
      for (std::size_t i = ranges.size() > kMostFades ? ranges.size() - kMostFades : 0; i < ranges.size(); ++i)
        if (numbers[i] >= flush.fading_from) start_text_fade(ranges[i]);
    }
  }
  if (view) view->fit_to_text();
  platform::ScrollView* scroll = chat_scroll_view.get();
  if (scroll && flush.captured)
    restore_scroll(*scroll, {flush.origin.x, flush.pinned ? kEnd : flush.origin.y - flush.removed_height});
  // Laid out where the reader is now: the lines in view, and no others.
  if (view) view->end_batch();
  apply_fade_colors();
}

void ChatController::start_text_fade(platform::TextRange range) {
  platform::TextView* view = transcript.get();
  if (!view || range.length == 0) return;
  TextFade fade;
  for (const auto& [run, color] : view->color_runs(range)) fade.runs.push_back({color, run.start, run.length});
  if (fade.runs.empty()) return;
  text_fades_.push_back(std::move(fade));
  if (text_fades_.size() > kMostFades)
    text_fades_.erase(text_fades_.begin(), text_fades_.end() - std::ptrdiff_t(kMostFades));
  if (!text_fade_timer_) {
    text_fade_timer_ = new QTimer(&actions_);
    text_fade_timer_->setInterval(std::chrono::milliseconds(25));
    // The fades are this controller's own: its timer steps them without a
    // round trip through the window.
    QObject::connect(text_fade_timer_, &QTimer::timeout, &actions_, [this] { advance_text_fades(); });
  }
  if (!text_fade_timer_->isActive()) text_fade_timer_->start();
}

void ChatController::render_transcript(bool fade) {
  platform::TextView* view = transcript.get();
  if (!view) return;
  begin_transcript_change();
  // Every line of the tab is drawn now: none is left for the tick's end.
  transcript_flush_.fading_from = 0;
  transcript_flush_.waiting.clear();
  transcript_flush_.waiting_numbers.clear();
  if (!fade) stop_text_fades();
  TranscriptStyle& text_style = style();
  text_style.forget_indents();
  const TranscriptOptions shown_options = options();
  TranscriptShown shown;
  shown.options = shown_options;
  std::vector<platform::AttributedString> entries;
  std::optional<platform::AttributedString> newest;
  {
    const auto tabs = model_.tabs();
    const std::size_t current = model_.current_tab();
    if (current < tabs->size()) {
      shown.tab = current;
      const ChannelTab& tab = (*tabs)[current];
      const std::vector<TranscriptEntry>& lines = tab.transcript;
      shown.first = tab.first_line;
      shown.end = tab.next_line();
      std::optional<TranscriptLine> line;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        line = transcript_line(lines[i], shown_options);
        if (!line) continue;
        entries.push_back(text_style.attributed(*line));
        shown.drawn.push_back(tab.first_line + i);
      }
      // The newest line is added on its own when it fades, so that its
      // range is the document's own.
      if (fade && !lines.empty() && line) {
        newest = std::move(entries.back());
        entries.pop_back();
      }
    }
  }
  view->set_entries(entries);
  if (newest) start_text_fade(view->append(*newest));
  transcript_shown_ = std::move(shown);
  if (!transcript_shown_.tab) transcript_flush_.captured = false;
}

void ChatController::draw_appended_line(std::size_t tab, std::uint64_t first, std::uint64_t end,
                                        const TranscriptEntry& line) {
  if (!transcript.get()) return;
  TranscriptShown& shown = transcript_shown_;
  // The view drew this tab as it is shown now, and heard of every line
  // before this one.
  const bool in_step = shown.tab == tab && shown.options == options() && shown.first <= first && shown.end + 1 == end;
  if (!in_step) {
    render_transcript(true);
    return;
  }
  begin_transcript_change();
  TranscriptFlush& flush = transcript_flush_;
  if (first != shown.first) {
    // A trim stops every fade; the line that caused it fades all the same.
    stop_text_fades();
    flush.fading_from = end - 1;
    shown.first = first;
    // A waiting line the bound took already is never drawn at all.
    std::size_t gone = 0;
    while (gone < flush.waiting_numbers.size() && flush.waiting_numbers[gone] < first) ++gone;
    flush.waiting.erase(flush.waiting.begin(), flush.waiting.begin() + std::ptrdiff_t(gone));
    flush.waiting_numbers.erase(flush.waiting_numbers.begin(), flush.waiting_numbers.begin() + std::ptrdiff_t(gone));
  }
  shown.end = end;
  if (const std::optional<TranscriptLine> drawn = transcript_line(line, shown.options)) {
    flush.waiting.push_back(style().attributed(*drawn));
    flush.waiting_numbers.push_back(end - 1);
  }
}

void ChatController::stop_text_fades() {
  text_fades_.clear();
  if (text_fade_timer_) text_fade_timer_->stop();
  if (platform::TextView* view = transcript.get()) view->remove_temporary_colors();
}

void ChatController::advance_text_fades() {
  for (TextFade& fade : text_fades_) ++fade.step;
  std::erase_if(text_fades_, [](const TextFade& f) { return f.step >= kFadeSteps; });
  if (text_fades_.empty() && text_fade_timer_) text_fade_timer_->stop();
  apply_fade_colors();
}

std::optional<std::pair<std::uint32_t, platform::Rect>> ChatController::user_handle_at_point(
    platform::Point window_point, const platform::View* content) const {
  const platform::TextView* view = transcript.get();
  if (!view || !content) return std::nullopt;
  const platform::Point p = view->convert_point_from(window_point, nullptr);
  const platform::Rect visible = view->visible_rect();
  if (p.x < visible.x || p.x >= visible.x + visible.width || p.y < visible.y || p.y >= visible.y + visible.height)
    return std::nullopt;
  const std::optional<platform::TextHit> hit = view->hit_test(p);
  if (!hit || hit->user_handle.isEmpty()) return std::nullopt;
  bool ok = false;
  const uint handle = hit->user_handle.toUInt(&ok);
  if (!ok) return std::nullopt;
  return std::pair{std::uint32_t(handle), view->convert_to(hit->run_rect, content)};
}

}  // namespace app::desktop
