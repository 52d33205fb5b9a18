#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop/model/transcript_entry.hpp"
#include "app/desktop/model/transcript_model.hpp"
#include "app/platform/color.hpp"

// Each transcript line as styled plain-text segments with the author's
// handle on the name, and the fade of new lines. The transcript view draws
// these segments and nothing else: text from the network never passes
// through markup. Pure; main thread like its callers.
namespace app::desktop {

// The three fonts of the transcript; the view resolves them.
enum class TranscriptFont : std::uint8_t { Body, Name, Time };

struct TranscriptSegment {
  QString text;
  TranscriptFont font = TranscriptFont::Body;
  platform::Color color;
  bool underline = false;
  std::optional<std::uint32_t> user_handle;  // on an author's name
  bool line_end = false;                     // the "\n" that ends the line
};

// One drawn line, ending in "\n". While timestamps are on it starts with the
// "[time]  " prefix, and wrapped text is indented by that prefix's width.
struct TranscriptLine {
  std::vector<TranscriptSegment> segments;
  qsizetype prefix_length = 0;  // characters of the time prefix, 0 without one
};

// The prefix of a line while timestamps are on. Example: "9:05 AM" gives
// "[9:05 AM]  ".
QString timestamp_prefix(const std::string& time);

// The segments of one entry, or none for a membership line while join and
// leave lines are hidden.
// Example: a chat line "hi" by Ann (id 7) at 9:05 AM is "[9:05 AM]  " (time),
// "Ann" (name, handle 7), ":  ", "hi", "\n".
std::optional<TranscriptLine> transcript_line(const TranscriptEntry& entry, const TranscriptOptions& options);

// A new line fades in over 14 ticks of 0.025 s.
inline constexpr int kFadeSteps = 14;
inline constexpr double kFadeTickSeconds = 0.025;

// The alpha of fade step `step`: s²(3 − 2s) with s = step / 14; 1 from step
// 14 on. Example: step 7 is 0.5, step 1 is 0.0146.
double fade_alpha(int step);

// One stretch of one stored colour of a fading line, in the text's units.
struct FadeRun {
  platform::Color color;
  qsizetype start = 0;
  qsizetype length = 0;
  friend bool operator==(const FadeRun&, const FadeRun&) = default;
};

}  // namespace app::desktop
