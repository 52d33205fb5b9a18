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
  if (flush.posted) return;
  flush.posted = true;
  // Lines added until the change is finished grow the view once.
  if (platform::TextView* view = transcript.get()) view->begin_batch();
  QTimer::singleShot(0, &actions_, [this] { finish_transcript_change(); });
}

void ChatController::finish_transcript_change() {
  TranscriptFlush flush = std::exchange(transcript_flush_, {});
  if (platform::TextView* view = transcript.get()) view->end_batch();
  apply_fade_colors();
  platform::ScrollView* scroll = chat_scroll_view.get();
  if (!scroll || !flush.captured) return;
  restore_scroll(*scroll, {flush.origin.x, flush.pinned ? kEnd : flush.origin.y - flush.removed_height});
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
  // The view holds every line but the new one and those the bound took.
  const bool in_step = shown.tab == appended.tab && shown.options == shown_options &&
                       shown.lines + 1 == appended.count + appended.dropped.size();
  if (!in_step) {
    render_transcript(true);
    return;
  }
  begin_transcript_change();
  if (!appended.dropped.empty()) {
    stop_text_fades();
    const int drawn_cut = int(std::count_if(appended.dropped.begin(), appended.dropped.end(),
                                            [&](const TranscriptEntry& e) { return line_shown(e, shown_options); }));
    view->fit_to_text();
    const double height = view->frame().height;
    view->remove_first_entries(drawn_cut);
    transcript_flush_.removed_height += height - view->frame().height;
  }
  shown.lines = appended.count;
  // A hidden member line starts no fade.
  if (const std::optional<TranscriptLine> line = transcript_line(appended.line, shown_options))
    start_text_fade(view->append(style().attributed(*line)));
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
