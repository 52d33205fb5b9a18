/*
 * Listens to the model's changes and writes open channels and group names to the defaults. Names
 * flow both ways: what the session learns is stored through `write_group_name`, and after a real
 * change the stored set is read back and handed to the model.
 */
#include "app/desktop/store/saved_channels.hpp"

#include <string>
#include <utility>
#include <vector>

#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/store/settings.hpp"

namespace app::desktop {

SavedChannels::SavedChannels(Defaults& defaults, ChatWindowModel& model) : defaults_(defaults), model_(model) {
  model_.set_saved_group_names(saved_group_names(defaults_));
}

void SavedChannels::window_changed(const WindowChanges& changes) {
  // One match is enough, as saving writes the whole list of open channels.
  for (const WindowChange& change : changes)
    if (change.as<WindowChange::OpenChannelsChanged>()) return save_open_channels();
}

void SavedChannels::social_changed(const SocialChanges& changes) {
  // Gathers whether some name was written, so the model is given the saved names once, after the
  // loop.
  bool written = false;
  for (const SocialChange& change : changes) {
    const auto* named = std::get_if<social_change::GroupNamed>(&change);
    if (!named) continue;
    // Search results name many groups; a launch reads back only these.
    if (const std::set<std::uint32_t> kept = groups_with_saved_names(); kept.contains(named->group_id))
      written = write_group_name(defaults_, named->group_id, named->name, kept) || written;
  }
  if (written) model_.set_saved_group_names(saved_group_names(defaults_));
}

// The channels go first: `groups_with_saved_names` reads them back, and the former list would
// still count the groups of closed tabs.
void SavedChannels::save_open_channels() {
  write_open_channels(defaults_, model_.open_channel_keys());
  save_group_names_of_tabs();
}

std::set<std::uint32_t> SavedChannels::groups_with_saved_names() const {
  std::set<std::uint32_t> kept = model_.social().own_groups();
  auto add = [&](const chat::ChatChannel& channel) {
    if (const auto* club = std::get_if<chat::ChatChannel::Club>(&channel.value)) kept.insert(club->club_id);
  };
  for (const ChannelTab& tab : *model_.tabs()) add(tab.channel);
  if (const auto saved = defaults_.string_for_key(keys::open_channels))
    for (const chat::ChatChannel& channel : parse_channel_key_lines(*saved)) add(channel);
  return kept;
}

void SavedChannels::save_group_names_of_tabs() {
  const std::set<std::uint32_t> kept = groups_with_saved_names();
  // Names are copied out first, so no reference into the model's map is in use when the model is
  // given the new names.
  std::vector<std::pair<std::uint32_t, std::string>> named;
  {
    const std::map<std::uint32_t, GroupName>& names = model_.social().group_names();
    for (const ChannelTab& tab : *model_.tabs()) {
      const auto* club = std::get_if<chat::ChatChannel::Club>(&tab.channel.value);
      if (!club) continue;
      if (const auto it = names.find(club->club_id); it != names.end()) named.emplace_back(it->first, it->second.name);
    }
  }
  bool written = false;
  // The write stands left of `||`, so an earlier success doesn't skip the later names.
  for (const auto& [id, name] : named) written = write_group_name(defaults_, id, name, kept) || written;
  if (written) model_.set_saved_group_names(saved_group_names(defaults_));
}

}  // namespace app::desktop
