// The transcript of the current tab: lines are added at the end and the
// oldest dropped in place, new lines fade in, and the view follows the
// newest line only while the reader is at the bottom.
#include <QTimer>

#include <algorithm>
#include <limits>

#include "app/desktop/controls/animation_helpers.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/shell/modal_window.hpp"
#include "app/desktop/model/transcript_model.hpp"
#include "app/desktop/chat/transcript_view.hpp"

namespace app::desktop {
namespace {

// A y offset beyond the end of any real document, handed to restore_scroll for a reader at the
// bottom. A quarter of the largest double leaves room to add heights to it without reaching
// infinity.
constexpr double kEnd = std::numeric_limits<double>::max() / 4;

// The style is made on first use and then kept in the state, so what it remembers carries over
// from one line to the next.
TranscriptStyle& style_of(AppDelegateState& s) {
  if (!s.transcript_style) s.transcript_style = std::make_unique<TranscriptStyle>();
  return *s.transcript_style;
}

TranscriptOptions options_of(const AppDelegateState& s) { return {s.show_timestamps, s.show_join_leave}; }

// Draws every running fade at its step; a fade at its last step shows the
// stored colours. The transcript's colours are opaque, so each run in its
// colour with the step's alpha is the line drawn at that opacity, which
// costs what drawing the line costs.
void apply_fade_colors(AppDelegateState& s) {
  platform::TextView* view = s.transcript.get();
  if (!view) return;
  std::vector<std::pair<platform::TextRange, double>> opacities;
  for (const TextFade& fade : s.text_fades) {
    if (fade.runs.empty()) continue;
    // The runs are taken to be in document order, so the first start and the last end span the
    // whole line: runs {10, 4} and {14, 6} give {10, 10}.
    const qsizetype start = fade.runs.front().start;
    const qsizetype end = fade.runs.back().start + fade.runs.back().length;
    opacities.push_back({{start, end - start}, fade_alpha(fade.step)});
  }
  view->set_temporary_opacities(opacities);
}

}  // namespace

std::string AppDelegate::format_receive_time() const { return state_->time_formatter.format(QTime::currentTime()); }

// Must run before the text is touched, as the first call notes where the reader was. Further calls
// in the same turn of the event loop keep that position and share one finish. `captured` and
// `posted` are separate because render_transcript may discard the position while the finish is
// still due.
void AppDelegate::begin_transcript_change() {
  AppDelegateState& s = *state_;
  TranscriptFlush& flush = s.transcript_flush;
  if (!flush.captured && s.chat_scroll_view) {
    const ScrollSnapshot snapshot = capture_scroll(*s.chat_scroll_view.get());
    flush.captured = true;
    flush.origin = snapshot.origin;
    flush.pinned = snapshot.pinned;
  }
  if (flush.posted) return;
  flush.posted = true;
  // Lines added until the change is finished grow the view once.
  if (platform::TextView* view = s.transcript.get()) view->begin_batch();
  // A zero timer fires once control is back in the event loop, after the lines added in this turn.
  // With `this` as context, it is cancelled if the delegate is destroyed first.
  QTimer::singleShot(0, this, [this] { finish_transcript_change(); });
}

void AppDelegate::finish_transcript_change() {
  AppDelegateState& s = *state_;
  // The shared state is emptied first, so a change begun from here on starts a flush of its own.
  TranscriptFlush flush = std::exchange(s.transcript_flush, {});
  if (platform::TextView* view = s.transcript.get()) view->end_batch();
  // start_text_fade only records a fade; its first opacity is drawn here.
  apply_fade_colors(s);
  platform::ScrollView* scroll = s.chat_scroll_view.get();
  if (!scroll || !flush.captured) return;
  // A reader further up keeps the same lines in sight: with origin 500 and 40 points dropped from
  // the top, the view goes to 460.
  restore_scroll(*scroll, {flush.origin.x, flush.pinned ? kEnd : flush.origin.y - flush.removed_height});
}

void AppDelegate::start_text_fade(platform::TextRange range) {
  AppDelegateState& s = *state_;
  platform::TextView* view = s.transcript.get();
  if (!view || range.length == 0) return;
  TextFade fade;
  for (const auto& [run, color] : view->color_runs(range)) fade.runs.push_back({color, run.start, run.length});
  if (fade.runs.empty()) return;
  s.text_fades.push_back(std::move(fade));
  // Beyond the bound the oldest fades, at the front, are given up first.
  if (s.text_fades.size() > kMostFades)
    s.text_fades.erase(s.text_fades.begin(), s.text_fades.end() - std::ptrdiff_t(kMostFades));
  if (!s.text_fade_timer) {
    s.text_fade_timer = new QTimer(this);
    s.text_fade_timer->setInterval(std::chrono::milliseconds(25));
    QObject::connect(s.text_fade_timer, &QTimer::timeout, this,
                     [this] { perform(Action::advanceMessageTextAnimation, nullptr); });
  }
  // Starting a running QTimer restarts its interval, so lines arriving faster than every 25 ms
  // would hold the fades still.
  if (!s.text_fade_timer->isActive()) s.text_fade_timer->start();
}

void AppDelegate::render_transcript(bool fade) {
  AppDelegateState& s = *state_;
  platform::TextView* view = s.transcript.get();
  if (!view) return;
  begin_transcript_change();
  if (!fade) stop_text_fades();
  TranscriptStyle& style = style_of(s);
  style.forget_indents();
  const TranscriptOptions options = options_of(s);
  TranscriptShown shown;
  shown.options = options;
  std::vector<platform::AttributedString> entries;
  std::optional<platform::AttributedString> newest;
  {
    const auto tabs = s.model.tabs();
    const std::size_t current = s.model.current_tab();
    if (current < tabs->size()) {
      shown.tab = current;
      const std::vector<TranscriptEntry>& lines = (*tabs)[current].transcript;
      for (const TranscriptEntry& entry : lines) {
        const std::optional<TranscriptLine> line = transcript_line(entry, options);
        // One flag per model line, hidden ones included. draw_appended_line compares their number
        // with the model's and uses them to turn dropped lines into drawn entries.
        shown.drawn.push_back(line.has_value());
        if (line) entries.push_back(style.attributed(*line));
      }
      // The newest line is added on its own when it fades, so that its
      // range is the document's own.
      if (fade && !lines.empty() && shown.drawn.back()) {
        // The last flag is true, so `entries` is not empty and its last element is the newest
        // line.
        newest = std::move(entries.back());
        entries.pop_back();
      }
    }
  }
  view->set_entries(entries);
  if (newest) start_text_fade(view->append(*newest));
  s.transcript_shown = std::move(shown);
  // With no tab open there is no position to go back to, so the finish leaves the scroll view
  // alone.
  if (!s.transcript_shown.tab) s.transcript_flush.captured = false;
}

// The model stores the line and reports the change; apply_window_changes then has it drawn if its
// tab is current.
void AppDelegate::append_transcript_entry(std::optional<std::uint8_t> slot, TranscriptBody body) {
  apply_window_changes(state_->model.append_line(slot, std::move(body), format_receive_time()));
}

void AppDelegate::draw_appended_line(std::size_t dropped) {
  AppDelegateState& s = *state_;
  const TranscriptOptions options = options_of(s);
  const std::size_t current = s.model.current_tab();
  bool in_step = false;
  {
    const auto tabs = s.model.tabs();
    const TranscriptShown& shown = s.transcript_shown;
    // The view holds every line but the new one and those the bound took.
    in_step = shown.tab == current && shown.options == options && current < tabs->size() &&
              shown.drawn.size() + 1 == (*tabs)[current].transcript.size() + dropped;
  }
  platform::TextView* view = s.transcript.get();
  if (!view) return;
  if (!in_step) {
    // The full redraw already includes the new line, so going on would add it twice.
    render_transcript(true);
    return;
  }
  begin_transcript_change();
  std::deque<bool>& drawn = s.transcript_shown.drawn;
  if (dropped > 0) {
    // Fades hold positions in the document, which removing text from the top would shift.
    stop_text_fades();
    const auto cut = drawn.begin() + std::ptrdiff_t(std::min(dropped, drawn.size()));
    // Hidden lines have no entry in the view: dropping three lines flagged true, false, true
    // removes two entries.
    const int drawn_cut = int(std::count(drawn.begin(), cut, true));
    drawn.erase(drawn.begin(), cut);
    // Growth waits for the end of the batch, so the view is fitted first; otherwise the height
    // would miss lines added earlier in it.
    view->fit_to_text();
    const double height = view->frame().height;
    view->remove_first_entries(drawn_cut);
    // Summed, since several lines may push out old ones before the one finish.
    s.transcript_flush.removed_height += height - view->frame().height;
  }
  std::optional<TranscriptLine> line;
  {
    const auto tabs = s.model.tabs();
    line = transcript_line((*tabs)[current].transcript.back(), options);
  }
  // Hidden lines are flagged too, or the next count would not match the model's.
  drawn.push_back(line.has_value());
  // A hidden member line starts no fade.
  if (line) start_text_fade(view->append(style_of(s).attributed(*line)));
}

void AppDelegate::stop_text_fades() {
  AppDelegateState& s = *state_;
  s.text_fades.clear();
  if (s.text_fade_timer) s.text_fade_timer->stop();
  if (platform::TextView* view = s.transcript.get()) view->remove_temporary_colors();
}

void AppDelegate::advanceMessageTextAnimation(platform::View*) {
  AppDelegateState& s = *state_;
  for (TextFade& fade : s.text_fades) ++fade.step;
  // Finished fades go before the colours are applied, so the view gets a list without them, and an
  // empty one after the last.
  std::erase_if(s.text_fades, [](const TextFade& f) { return f.step >= kFadeSteps; });
  if (s.text_fades.empty() && s.text_fade_timer) s.text_fade_timer->stop();
  apply_fade_colors(s);
}

std::optional<std::pair<std::uint32_t, platform::Rect>> AppDelegate::user_handle_at_point(
    platform::Point window_point) const {
  const AppDelegateState& s = *state_;
  const platform::TextView* view = s.transcript.get();
  if (!view || !s.window) return std::nullopt;
  const platform::View* content = s.window->content_view();
  if (!content) return std::nullopt;
  const platform::Point p = view->convert_point_from(window_point, nullptr);
  const platform::Rect visible = view->visible_rect();
  // The right and bottom edges are outside. Text scrolled out of sight is not hit, though it lies
  // within the document.
  if (p.x < visible.x || p.x >= visible.x + visible.width || p.y < visible.y || p.y >= visible.y + visible.height)
    return std::nullopt;
  const std::optional<platform::TextHit> hit = view->hit_test(p);
  if (!hit || hit->user_handle.isEmpty()) return std::nullopt;
  bool ok = false;
  const uint handle = hit->user_handle.toUInt(&ok);
  // Text that is no number, or one too large for an unsigned int, counts as no user.
  if (!ok) return std::nullopt;
  return std::pair{std::uint32_t(handle), view->convert_to(hit->run_rect, content)};
}

}  // namespace app::desktop
