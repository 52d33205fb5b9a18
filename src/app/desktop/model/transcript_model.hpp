#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop/model/channel_tab.hpp"
#include "app/desktop/model/transcript_entry.hpp"

// The transcript as data: the one way a line enters a tab's transcript,
// held to the bound on its history, where a new line goes and what it
// marks. Pure; main thread like its callers.
namespace app::desktop {

// A tab keeps at most this many lines; one more drops the oldest 500.
inline constexpr std::size_t kTranscriptLimit = 2000;
inline constexpr std::size_t kTranscriptTrim = 500;

// Adds `entry` at the end of the tab's transcript, numbered `next_line()`.
// Every line enters a transcript this way, so every transcript keeps to the
// bound: past 2000 lines the oldest 500 go, and `first_line` moves past them.
// Example: a tab holding lines 0 to 1999 holds lines 500 to 2000 after one more.
void add_line(ChannelTab& tab, TranscriptEntry entry);

// Where an appended line went.
struct AppendOutcome {
  std::optional<std::size_t> tab;  // none: no tab holds the slot, the line is dropped
  bool marked_unread = false;      // a chat line for a tab in the background
};

// Appends a line stamped `time` to the first tab whose slot is `slot`, or to
// the current tab without a slot. Only chat lines mark a background tab
// unread.
AppendOutcome append_transcript_entry(std::vector<ChannelTab>& tabs, std::size_t current,
                                      std::optional<std::uint8_t> slot, TranscriptBody body, const std::string& time);

// What the settings let the transcript show.
struct TranscriptOptions {
  bool show_timestamps = true;
  bool show_join_leave = true;
  friend bool operator==(const TranscriptOptions&, const TranscriptOptions&) = default;
};

// Whether the entry is drawn at all: a membership line is not while join
// and leave lines are hidden.
bool line_shown(const TranscriptEntry& entry, const TranscriptOptions& options);

}  // namespace app::desktop
