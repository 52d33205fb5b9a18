#include "app/desktop/model/group_rules.hpp"

#include <algorithm>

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

std::optional<std::string> renamed_group_notice(std::string_view text, std::string_view old_name,
                                                std::string_view new_name) {
  // Only whole notices of these forms name the group; the name is never
  // searched for inside other text.
  constexpr std::pair<std::string_view, std::string_view> kForms[] = {
      {"Joining ", "\u2026"},
      {"Joined ", "."},
  };
  for (const auto& [head, tail] : kForms) {
    if (text.size() == head.size() + old_name.size() + tail.size() && text.starts_with(head) && text.ends_with(tail) &&
        text.substr(head.size(), old_name.size()) == old_name)
      return std::string(head) + std::string(new_name) + std::string(tail);
  }
  return std::nullopt;
}

bool rename_group_tabs(std::vector<ChannelTab>& tabs, std::uint32_t group_id, const std::string& name) {
  if (name.empty()) return false;
  bool renamed = false;
  for (ChannelTab& tab : tabs) {
    const auto* club = std::get_if<chat::ChatChannel::Club>(&tab.channel.value);
    if (!club || club->club_id != group_id || tab.name == name) continue;
    for (TranscriptEntry& entry : tab.transcript) {
      auto* notice = entry.body.as<TranscriptBody::Notice>();
      if (!notice) continue;
      if (auto text = renamed_group_notice(notice->text, tab.name, name)) notice->text = std::move(*text);
    }
    tab.name = name;
    renamed = true;
  }
  return renamed;
}

}  // namespace app::desktop
