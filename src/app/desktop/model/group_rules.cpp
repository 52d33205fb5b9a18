#include "app/desktop/model/group_rules.hpp"

#include <algorithm>

#include "app/desktop/model/join_rules.hpp"

namespace app::desktop {

void merge_conference_ids(std::vector<std::uint32_t>& ids, const std::vector<std::uint32_t>& page, bool last) {
  ids.insert(ids.end(), page.begin(), page.end());
  if (!last || ids.size() < 2) return;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

std::vector<std::size_t> rename_group_tabs(std::vector<ChannelTab>& tabs, std::uint32_t group_id,
                                           const std::string& name) {
  std::vector<std::size_t> renamed;
  if (name.empty()) return renamed;
  const chat::ChatChannel group{chat::ChatChannel::Club{group_id}};
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    ChannelTab& tab = tabs[i];
    if (tab.channel != group || tab.name == name) continue;
    // The lines are found by the join they tell of, never by the old name:
    // another channel's notice may read the same.
    for (TranscriptEntry& entry : tab.transcript) {
      auto* notice = entry.body.as<TranscriptBody::Notice>();
      if (notice && notice->join && notice->join->channel == group) *notice = join_notice(*notice->join, name);
    }
    tab.name = name;
    renamed.push_back(i);
  }
  return renamed;
}

}  // namespace app::desktop
