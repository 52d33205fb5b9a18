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

namespace {

// The length of the control character at `i` (U+0080 to U+009F are two
// bytes, C2 80 to C2 9F), or 0 when none starts there.
std::size_t control_at(std::string_view text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x20 || byte == 0x7F) return 1;
  if (byte == 0xC2 && i + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

}  // namespace

bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (control_at(text, i)) return true;
  return false;
}

std::string without_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = control_at(text, i)) {
      i += n;
      continue;
    }
    out += text[i++];
  }
  return out;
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
