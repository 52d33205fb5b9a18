#include "app/desktop/model/transcript_model.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace app::desktop {

AppendOutcome append_transcript_entry(std::vector<ChannelTab>& tabs, std::size_t current,
                                      std::optional<std::uint8_t> slot, TranscriptBody body, const std::string& time) {
  AppendOutcome out;
  std::size_t target = current;
  if (slot) {
    const auto it = std::find_if(tabs.begin(), tabs.end(), [&](const ChannelTab& t) { return t.slot == slot; });
    target = std::size_t(it - tabs.begin());
  }
  if (target >= tabs.size()) return out;
  out.tab = target;
  ChannelTab& tab = tabs[target];
  const bool chat_line = body.as<TranscriptBody::Chat>() != nullptr;
  tab.transcript.push_back({time, std::move(body)});
  if (chat_line && target != current) {
    tab.unread = true;
    out.marked_unread = true;
  }
  if (tab.transcript.size() > kTranscriptLimit) {
    const auto cut = tab.transcript.begin() + kTranscriptTrim;
    out.dropped.assign(std::make_move_iterator(tab.transcript.begin()), std::make_move_iterator(cut));
    tab.transcript.erase(tab.transcript.begin(), cut);
  }
  return out;
}

bool line_shown(const TranscriptEntry& entry, const TranscriptOptions& options) {
  return options.show_join_leave || !entry.body.as<TranscriptBody::Membership>();
}

}  // namespace app::desktop
