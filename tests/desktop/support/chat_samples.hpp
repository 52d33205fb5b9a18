#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/desktop/model/channel_tab.hpp"
#include "chat/chat_channel.hpp"
#include "chat/chat_user.hpp"

// Short makers for the chat window's tests: channel keys, members and tabs.
namespace chat_samples {

inline chat::ChatChannel pub(std::uint16_t n) { return chat::ChatChannel::Public{n}; }
inline chat::ChatChannel priv(std::string name) { return chat::ChatChannel::Private{std::move(name)}; }
inline chat::ChatChannel club(std::uint32_t id) { return chat::ChatChannel::Club{id}; }

inline chat::ChatUser member(std::uint32_t id, std::optional<std::string> name) {
  chat::ChatUser u;
  u.id = id;
  u.name = std::move(name);
  return u;
}

// A waiting tab, or a joined one when `slot` is given.
inline app::desktop::ChannelTab tab(const chat::ChatChannel& channel, const std::string& name,
                                    std::optional<std::uint8_t> slot = std::nullopt,
                                    const std::string& time = "9:00 AM") {
  app::desktop::ChannelTab t = app::desktop::joining_channel_tab(channel, name, time);
  if (slot) {
    t.slot = slot;
    t.roster_complete = true;
  }
  return t;
}

// The text of a tab's last line, whatever its kind.
inline std::string last_text(const app::desktop::ChannelTab& t) {
  if (t.transcript.empty()) return {};
  return std::visit([](const auto& body) { return body.text; }, t.transcript.back().body.value);
}

}  // namespace chat_samples
