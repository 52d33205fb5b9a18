/*
 * Builds the starting forms of a channel tab, each with one notice line stamped with the caller's
 * time text and with no slot, since neither has been joined yet.
 */
#include "app/desktop/channel_tab.hpp"

namespace app::desktop {

ChannelTab general_channel_tab(const std::string& launch_time) {
  ChannelTab tab;
  tab.name = "General";
  tab.key = ChannelKey::public_channel(1033);
  tab.transcript.push_back({TranscriptEntry::Kind::Notice, "Welcome to Valtrice.", launch_time});
  return tab;
}

ChannelTab joining_channel_tab(const std::string& name, const ChannelKey& key, const std::string& launch_time) {
  ChannelTab tab;
  tab.name = name;
  tab.key = key;
  tab.transcript.push_back({TranscriptEntry::Kind::Notice, "Joining " + name + "\u2026", launch_time});
  return tab;
}

}  // namespace app::desktop
