/*
 * Puts new lines into tab transcripts and tells whether a line is drawn. Appending picks the
 * target tab, stores the line through add_line, which trims in bulk, and reports where it went for
 * the caller to act on.
 */
#include "app/desktop/model/transcript_model.hpp"

#include <algorithm>
#include <utility>

namespace app::desktop {

void add_line(ChannelTab& tab, TranscriptEntry entry) {
  std::vector<TranscriptEntry>& lines = tab.transcript;
  lines.push_back(std::move(entry));
  if (lines.size() <= kTranscriptLimit) return;
  lines.erase(lines.begin(), lines.begin() + kTranscriptTrim);
  tab.first_line += kTranscriptTrim;
}

AppendOutcome append_transcript_entry(std::vector<ChannelTab>& tabs, std::size_t current,
                                      std::optional<std::uint8_t> slot, TranscriptBody body, const std::string& time) {
  AppendOutcome out;
  std::size_t target = current;
  if (slot) {
    const auto it = std::find_if(tabs.begin(), tabs.end(), [&](const ChannelTab& t) { return t.slot == slot; });
    target = std::size_t(it - tabs.begin());
  }
  // A slot no tab holds leaves `target` at tabs.size(), so this check drops the line, as it does
  // for a `current` out of range.
  if (target >= tabs.size()) return out;
  out.tab = target;
  ChannelTab& tab = tabs[target];
  // Read before the body is moved into the entry.
  const bool chat_line = body.kind() == TranscriptBody::Kind::Chat;
  add_line(tab, {time, std::move(body)});
  if (chat_line && target != current) {
    tab.unread = true;
    out.marked_unread = true;
  }
  return out;
}

bool line_shown(const TranscriptEntry& entry, const TranscriptOptions& options) {
  return options.show_join_leave || !entry.body.as<TranscriptBody::Membership>();
}

}  // namespace app::desktop
