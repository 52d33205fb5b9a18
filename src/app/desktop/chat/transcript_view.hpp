#pragma once

#include <QFont>
#include <QPointer>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "app/desktop/chat/transcript_lines.hpp"
#include "app/platform/attributed_text.hpp"
#include "app/platform/geometry.hpp"

// What the transcript view needs between renders: its fonts and hanging
// indents, which of the current tab's lines it shows, the fades that are
// running, and the scroll position to restore once a burst of lines is in.
// Main thread only.
namespace app::desktop {

// The transcript's three fonts and its paragraph styles.
class TranscriptStyle {
 public:
  TranscriptStyle();

  // One line as attributed text: each segment in its font and colour, the
  // author's handle on the name, and wrapped text indented past the time.
  platform::AttributedString attributed(const TranscriptLine& line);
  // Indents are measured again from the next line on (a full render).
  void forget_indents() { indents_.clear(); }

 private:
  QFont body_;
  QFont name_;
  QFont time_;
  platform::ParagraphStyle base_;
  // The head indent by time prefix length, measured on the first prefix of
  // that length.
  std::map<qsizetype, double> indents_;
};

// One fading line: its coloured ranges and how far it has come.
struct TextFade {
  std::vector<FadeRun> runs;
  int step = 0;
};

// At most this many lines fade at once; an older fade ends at once. A
// transcript shows fewer lines than this, so every fade in sight runs.
inline constexpr std::size_t kMostFades = 64;

// The transcript view's side of the current tab's lines, which it knows by
// their numbers in the tab (`ChannelTab::first_line`).
struct TranscriptShown {
  // The tab drawn, with the options it was drawn with; none before the
  // first render and after a render of no tab.
  std::optional<std::size_t> tab;
  TranscriptOptions options;
  // The tab's first line when last heard of: when it moves, the bound trimmed.
  std::uint64_t first = 0;
  // The number past the newest line the view has heard of: the next line
  // it hears of must take this number, or the view is drawn whole again.
  std::uint64_t end = 0;
  // The number of the line each entry of the view draws, oldest first (a
  // hidden member line has no entry).
  std::deque<std::uint64_t> drawn;
};

// Work left for the end of the pump's tick, or of this turn of the event
// loop, so that a burst of lines is drawn once: the lines it brought that
// the bound kept are added together, those the bound took again never
// reach the view, and the scroll position and fade colours move once.
struct TranscriptFlush {
  // The lines heard of in the burst and drawn as text, oldest first, with
  // their numbers: they go into the view together at its end, those the
  // bound took by then never.
  std::vector<platform::AttributedString> waiting;
  std::deque<std::uint64_t> waiting_numbers;
  // The lines added fade in from this number on: a trim stops the fades of
  // the lines before the one that caused it.
  std::uint64_t fading_from = 0;
  // Where the reader was before the first change of the burst, and
  // whether that was at the bottom.
  bool captured = false;
  platform::Point origin;
  bool pinned = false;
  // Height taken from the top since then: the reader keeps reading the
  // same lines.
  double removed_height = 0;
};

}  // namespace app::desktop
