#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app::desktop {

// The key of a channel as the window stores it: a public channel number, a
// private channel name or a club id. It stands in for the chat session's
// channel key until that type exists; the "openChannels" lines use it.
struct ChannelKey {
  enum class Kind : std::uint8_t { Public, Private, Club };
  Kind kind = Kind::Public;
  std::uint32_t number = 0;  // public (16 bits) or club id
  std::string name;          // private channels

  static ChannelKey public_channel(std::uint16_t n) { return {Kind::Public, n, {}}; }
  static ChannelKey private_channel(std::string s) { return {Kind::Private, 0, std::move(s)}; }
  static ChannelKey club(std::uint32_t id) { return {Kind::Club, id, {}}; }
  friend bool operator==(const ChannelKey&, const ChannelKey&) = default;
};

// One line of a tab's transcript as the shell creates it.
struct TranscriptEntry {
  enum class Kind : std::uint8_t { Notice };
  Kind kind = Kind::Notice;
  std::string text;
  std::string time_text;
  friend bool operator==(const TranscriptEntry&, const TranscriptEntry&) = default;
};

// One open channel tab; the chat window adds to it what it shows later.
struct ChannelTab {
  std::string name;
  std::vector<TranscriptEntry> transcript;
  ChannelKey key;
  std::optional<std::uint8_t> slot;  // none until joined
  bool unread = false;
};

// The "General" tab of public channel 1033, not yet joined.
ChannelTab general_channel_tab(const std::string& launch_time);
// A tab for `key` named `name`, waiting for its join.
ChannelTab joining_channel_tab(const std::string& name, const ChannelKey& key, const std::string& launch_time);

}  // namespace app::desktop
