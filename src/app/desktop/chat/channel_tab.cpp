/*
 * Builds the tabs that exist before their join is answered, each with its channel, name and a
 * single notice line, while slot, members and local_member stay empty.
 */
#include "app/desktop/chat/channel_tab.hpp"

namespace app::desktop {

ChannelTab general_channel_tab(const std::string& time) {
  ChannelTab tab;
  tab.name = "General";
  tab.channel = chat::ChatChannel::Public{1033};
  tab.transcript.push_back({time, TranscriptBody::Notice{"Welcome to Valtrice."}});
  return tab;
}

ChannelTab joining_channel_tab(const chat::ChatChannel& channel, const std::string& name, const std::string& time) {
  ChannelTab tab;
  tab.name = name;
  tab.channel = channel;
  tab.transcript.push_back({time, TranscriptBody::Notice{"Joining " + name + "\u2026"}});
  return tab;
}

}  // namespace app::desktop
