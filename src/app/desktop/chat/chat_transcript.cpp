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

void ChatController::draw_transcript_change() {
  TranscriptFlush flush = std::exchange(transcript_flush_, {});
  platform::TextView* view = transcript.get();
  if (view) {
    if (flush.drawn_cut > 0) {
      view->fit_to_text();
      const double height = view->frame().height;
      view->remove_first_entries(flush.drawn_cut);
      view->fit_to_text();
      flush.removed_height += height - view->frame().height;
    }
    if (flush.waiting > 0) add_waiting_lines(flush);
    view->fit_to_text();
  }
  platform::ScrollView* scroll = chat_scroll_view.get();
  if (scroll && flush.captured)
    restore_scroll(*scroll, {flush.origin.x, flush.pinned ? kEnd : flush.origin.y - flush.removed_height});
  // Laid out where the reader is now: the lines in view, and no others.
  if (view) view->end_batch();
  apply_fade_colors();
}

void ChatController::add_waiting_lines(const TranscriptFlush& flush) {
  platform::TextView* view = transcript.get();
  TranscriptShown& shown = transcript_shown_;
  if (!view || !shown.tab) return;
  const TranscriptOptions shown_options = shown.options;
  TranscriptStyle& text_style = style();
  std::vector<platform::AttributedString> entries;
  // The index among the waiting lines of each entry made.
  std::vector<std::size_t> which;
  {
    const auto tabs = model_.tabs();
    if (*shown.tab >= tabs->size()) return;
    const std::vector<TranscriptEntry>& lines = (*tabs)[*shown.tab].transcript;
    if (flush.waiting > lines.size()) return;
    const std::size_t first = lines.size() - flush.waiting;
    for (std::size_t i = first; i < lines.size(); ++i) {
      if (const std::optional<TranscriptLine> line = transcript_line(lines[i], shown_options)) {
        entries.push_back(text_style.attributed(*line));
        which.push_back(i - first);
      }
    }
  }
  shown.lines += flush.waiting;
  if (entries.empty()) return;
  const std::vector<platform::TextRange> ranges = view->append(entries);
  // Only the newest fades can run at once; older ones would end at once.
  std::size_t from = ranges.size() > kMostFades ? ranges.size() - kMostFades : 0;
  for (std::size_t i = from; i < ranges.size(); ++i)
    if (which[i] >= flush.fading_from) start_text_fade(ranges[i]);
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
  // Every line of the tab is drawn now, those waiting for the tick's end
  // and those the bound took from the view included.
  transcript_flush_.waiting = 0;
  transcript_flush_.fading_from = 0;
  transcript_flush_.drawn_cut = 0;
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
      const std::vector<TranscriptEntry>& lines = (*tabs)[current].transcript;
      shown.lines = lines.size();
      std::optional<TranscriptLine> line;
      for (const TranscriptEntry& entry : lines) {
        line = transcript_line(entry, shown_options);
        if (line) entries.push_back(text_style.attributed(*line));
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

void ChatController::draw_appended_line(const WindowChange& change) {
  const auto& appended = std::get<WindowChange::LinesAppended>(change.value);
  const TranscriptOptions shown_options = options();
  platform::TextView* view = transcript.get();
  if (!view) return;
  TranscriptShown& shown = transcript_shown_;
  TranscriptFlush& flush = transcript_flush_;
  // The view holds, or has waiting, every line but the new one and those
  // the bound took.
  const bool in_step = shown.tab == appended.tab && shown.options == shown_options &&
                       shown.lines + flush.waiting + 1 == appended.count + appended.dropped.size();
  if (!in_step) {
    render_transcript(true);
    return;
  }
  begin_transcript_change();
  // The line is added with the others of this tick: by then the bound may
  // have taken it again, and it is never drawn at all.
  ++flush.waiting;
  if (!appended.dropped.empty()) {
    // The bound takes the oldest lines: the view's own first, then lines
    // still waiting.
    const std::size_t from_view = std::min(appended.dropped.size(), shown.lines);
    flush.drawn_cut += int(std::count_if(appended.dropped.begin(), appended.dropped.begin() + std::ptrdiff_t(from_view),
                                         [&](const TranscriptEntry& e) { return line_shown(e, shown_options); }));
    shown.lines -= from_view;
    flush.waiting -= appended.dropped.size() - from_view;
    // A trim stops every fade; the line that caused it fades all the same.
    stop_text_fades();
    flush.fading_from = flush.waiting - 1;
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
