/*
 * Builds channel tabs, finds our own member in them, names channels and works out which tab is
 * current after a selection or a close. The functions keep no state: they work on the tab or the
 * numbers passed in, and the caller applies the result.
 */
#include "app/desktop/model/channel_tab.hpp"

#include <algorithm>

#include "app/desktop/model/join_rules.hpp"
#include "app/desktop/model/transcript_model.hpp"

namespace app::desktop {

ChannelTab general_channel_tab(const std::string& time) {
  ChannelTab tab;
  tab.name = "General";
  tab.channel = chat::ChatChannel::Public{1033};
  // The slot stays unset, which marks the tab as still waiting for its join.
  add_line(tab, {time, TranscriptBody::Notice{"Welcome to Valtrice."}});
  return tab;
}

ChannelTab joining_channel_tab(const chat::ChatChannel& channel, const std::string& name, const std::string& time) {
  ChannelTab tab;
  tab.name = name;
  tab.channel = channel;
  add_line(tab, {time, join_notice({channel, false}, name)});
  return tab;
}

// The result points into the tab's member list, so it holds only until that list changes.
const chat::ChatUser* local_user(const ChannelTab* tab) {
  if (!tab || !tab->local_member) return nullptr;
  const auto me = std::find_if(tab->members.begin(), tab->members.end(),
                               [&](const chat::ChatUser& u) { return u.id == *tab->local_member; });
  return me == tab->members.end() ? nullptr : &*me;
}

std::optional<chat::ImageTableEntry> account_portrait(const ChannelTab* tab) {
  const chat::ChatUser* me = local_user(tab);
  return me ? me->avatar : std::nullopt;
}

std::string channel_display_name(const chat::ChatChannel& channel) {
  if (const auto* p = std::get_if<chat::ChatChannel::Private>(&channel.value)) return p->name;
  if (const auto* c = std::get_if<chat::ChatChannel::Club>(&channel.value))
    return "Group " + std::to_string(c->club_id);
  // Private and club channels have returned by now, so the value must be a public one; std::get
  // throws otherwise.
  const std::uint16_t number = std::get<chat::ChatChannel::Public>(channel.value).number;
  switch (number) {
    case 1033: return "General";
    case 1027: return "Looking for Team";
    case 1028: return "General Chat";
    case 1030: return "Arcade";
    case 1031: return "StarCraft II Strategy";
    case 1032: return "Hero League";
    case 1034: return "New Player";
    default: return "Public " + std::to_string(number);
  }
}

std::optional<std::size_t> tab_to_select(long tag, std::size_t count, std::size_t current) {
  // With 3 tabs and tab 1 current, tags 0 and 2 select, while -1, 1 and 3 give none.
  if (tag < 0 || std::size_t(tag) >= count || std::size_t(tag) == current) return std::nullopt;
  return std::size_t(tag);
}

std::size_t current_after_close(std::size_t closed, std::size_t current, std::size_t remaining) {
  // Returning here also keeps `remaining - 1` below from wrapping around.
  if (remaining == 0) return 0;
  if (closed < current) return current - 1;
  if (closed == current) return std::min(closed, remaining - 1);
  return current;
}

}  // namespace app::desktop
