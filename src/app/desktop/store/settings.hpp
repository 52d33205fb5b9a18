#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/desktop/model/channel_tab.hpp"
#include "app/desktop/store/defaults.hpp"
#include "chat/chat_channel.hpp"

namespace app::desktop {

// Readers and writers of the user defaults; main thread only.

// Keys of the user defaults.
namespace keys {
inline constexpr std::string_view open_channels = "openChannels";
inline constexpr std::string_view home_channels = "homeChannels";
inline constexpr std::string_view group_names = "groupNames";
inline constexpr std::string_view chat_background_index = "chatBackgroundIndex";
inline constexpr std::string_view tooltip_delay = "NSInitialToolTipDelay";
}  // namespace keys

// The lines of a stored text: cut at "\n", a "\r" before it dropped, no
// line after a final "\n". Example: "a\r\nb\n" gives "a", "b".
std::vector<std::string_view> stored_lines(std::string_view text);

// A stored number: an optional "+", then decimal digits only, at most
// `max`. Example: "+1030" is 1030; "-5", "1 2", "+" and "" are none.
std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t max);

// One channel key line, or none when it is not valid.
// Example: "public:+1030" is public 1030; "Public:1030" and "public:65536"
// are invalid; "private: " is the private channel " ".
std::optional<chat::ChatChannel> parse_channel_key_line(std::string_view line);
// Every valid key of a stored text, in order.
std::vector<chat::ChatChannel> parse_channel_key_lines(std::string_view text);

// One group name line "{id}\t{name}", or none. Example: "+6\t" is id 6 with
// an empty name.
std::optional<std::pair<std::uint32_t, std::string>> parse_group_name_line(std::string_view line);

// The key line of a channel, e.g. "club:42".
std::string channel_key_line(const chat::ChatChannel& channel);

// The stored "chatBackgroundIndex" when it names one of the `loaded`
// scenes, else 0. Example: 8 with eight scenes is 0, -1 is 0, 1 with two
// scenes is 1.
std::size_t chat_background_index(const Defaults& defaults, std::size_t loaded);

// A stored switch ("showChatTimestamps" and the like), or `absent` when
// nothing is stored under `key`.
bool read_bool_setting(const Defaults& defaults, std::string_view key, bool absent);
// The stored group names by id; for a repeated id the later line wins.
std::map<std::uint32_t, std::string> saved_group_names(const Defaults& defaults);
// The tabs to open at launch (or after a sign-in from scratch).
std::vector<ChannelTab> restore_open_channels(const Defaults& defaults, const std::string& launch_time);

// Stores "openChannels" as the key lines of `keys`, also when empty.
void write_open_channels(Defaults& defaults, const std::vector<chat::ChatChannel>& channels);
// Records a group's name, without control characters, when it is new or
// changed; an empty name is not recorded. The names stored for other groups
// stay only when `kept` holds them, so that the setting holds what a launch
// reads back (the user's own groups, the groups of open or saved tabs) and
// not every group a search ever showed. True when written.
// Example: "Crew\n7" for id 42 is stored as the line "42\tCrew7".
bool write_group_name(Defaults& defaults, std::uint32_t id, const std::string& name,
                      const std::set<std::uint32_t>& kept);

}  // namespace app::desktop
