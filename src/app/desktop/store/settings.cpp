/*
 * Turns the stored text of channels and group names into values and back, one entry per line.
 * Reading is lenient: a line that doesn't parse is dropped and the others stand.
 * `restore_open_channels` joins both lists into the tabs of a launch, while the two writers
 * rebuild their text whole, in the form the parsers read.
 */
#include "app/desktop/store/settings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "app/desktop/model/group_rules.hpp"
#include "chat/control_characters.hpp"

namespace app::desktop {
namespace {

constexpr std::uint64_t kU16 = std::numeric_limits<std::uint16_t>::max();
constexpr std::uint64_t kU32 = std::numeric_limits<std::uint32_t>::max();

}  // namespace

// Digits only, after one optional '+': "+7" is 7, while "-1", " 7" and "" give none. Comparing
// with `max` after each digit also keeps the product from wrapping, provided `max` is well below a
// tenth of the 64-bit range, as kU16 and kU32 are.
std::optional<std::uint64_t> parse_decimal(std::string_view s, std::uint64_t max) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + std::uint64_t(c - '0');
    if (value > max) return std::nullopt;
  }
  return value;
}

// The lines are views into `text`, which must outlive them. Empty lines inside are kept, but a
// final line break adds none: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> stored_lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

// The offsets 7, 5 and 8 are the lengths of the prefixes. A number too large for its type is
// refused rather than cut: "public:65535" is read, "public:65536" is not.
std::optional<chat::ChatChannel> parse_channel_key_line(std::string_view line) {
  if (line.starts_with("public:")) {
    const auto n = parse_decimal(line.substr(7), kU16);
    if (!n) return std::nullopt;
    return chat::ChatChannel::Public{std::uint16_t(*n)};
  }
  if (line.starts_with("club:")) {
    const auto n = parse_decimal(line.substr(5), kU32);
    if (!n) return std::nullopt;
    return chat::ChatChannel::Club{std::uint32_t(*n)};
  }
  if (line.starts_with("private:") && line.size() > 8) return chat::ChatChannel::Private{std::string(line.substr(8))};
  return std::nullopt;
}

std::vector<chat::ChatChannel> parse_channel_key_lines(std::string_view text) {
  std::vector<chat::ChatChannel> out;
  for (std::string_view line : stored_lines(text))
    if (auto key = parse_channel_key_line(line)) out.push_back(std::move(*key));
  return out;
}

// Splits at the first tab, so later tabs stay in the name. The name may come out empty.
std::optional<std::pair<std::uint32_t, std::string>> parse_group_name_line(std::string_view line) {
  const size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  const auto id = parse_decimal(line.substr(0, tab), kU32);
  if (!id) return std::nullopt;
  return std::pair{std::uint32_t(*id), std::string(line.substr(tab + 1))};
}

std::string channel_key_line(const chat::ChatChannel& channel) {
  if (const auto* p = std::get_if<chat::ChatChannel::Public>(&channel.value))
    return "public:" + std::to_string(p->number);
  if (const auto* p = std::get_if<chat::ChatChannel::Private>(&channel.value)) return "private:" + p->name;
  return "club:" + std::to_string(std::get<chat::ChatChannel::Club>(channel.value).club_id);
}

std::size_t chat_background_index(const Defaults& defaults, std::size_t loaded) {
  const long long stored = defaults.integer_for_key(keys::chat_background_index);
  // The sign is tested before the cast, which would turn -1 into a huge number. With 5 loaded, 4
  // stays and 5 becomes 0. The result is 0 with none loaded too, so it is no proof that an entry
  // exists.
  return stored >= 0 && static_cast<unsigned long long>(stored) < loaded ? std::size_t(stored) : 0;
}

// Tells a stored false from a missing key, which `bool_for_key` alone reports alike.
bool read_bool_setting(const Defaults& defaults, std::string_view key, bool absent) {
  if (!defaults.has(key)) return absent;
  return defaults.bool_for_key(key);
}

std::map<std::uint32_t, std::string> saved_group_names(const Defaults& defaults) {
  std::map<std::uint32_t, std::string> names;
  const auto text = defaults.string_for_key(keys::group_names);
  if (!text) return names;
  std::vector<std::pair<std::uint32_t, std::string>> pairs;
  for (std::string_view line : stored_lines(*text))
    if (auto p = parse_group_name_line(line)) pairs.push_back(std::move(*p));
  // The stable sort keeps lines of the same group in stored order, so the assignment below lets
  // the last one win.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [id, name] : pairs) names[id] = std::move(name);
  return names;
}

std::vector<ChannelTab> restore_open_channels(const Defaults& defaults, const std::string& launch_time) {
  const auto group_names = saved_group_names(defaults);
  auto text = defaults.string_for_key(keys::open_channels);
  // The home channels count only when the open channels were never stored, not when their text
  // holds no readable line.
  if (!text) text = defaults.string_for_key(keys::home_channels);
  std::vector<chat::ChatChannel> keys;
  for (chat::ChatChannel& key : parse_channel_key_lines(text.value_or(""))) {
    // Only neighbouring repeats collapse: A, A, B, A becomes A, B, A. The limit of seven applies
    // afterwards.
    if (!keys.empty() && keys.back() == key) continue;
    keys.push_back(std::move(key));
  }
  if (keys.size() > 7) keys.erase(keys.begin() + 7, keys.end());
  const chat::ChatChannel general = chat::ChatChannel::Public{1033};
  // Ensures that at least one tab is returned.
  if (keys.empty()) keys.push_back(general);

  std::vector<ChannelTab> tabs;
  for (size_t i = 0; i < keys.size(); ++i) {
    const chat::ChatChannel& key = keys[i];
    // Only in first place does this channel get its own kind of tab; further down it is joined
    // like the others.
    if (i == 0 && key == general) {
      tabs.push_back(general_channel_tab(launch_time));
      continue;
    }
    std::string name = channel_display_name(key);
    if (const auto* club = std::get_if<chat::ChatChannel::Club>(&key.value))
      if (auto it = group_names.find(club->club_id); it != group_names.end() && !it->second.empty()) name = it->second;
    tabs.push_back(joining_channel_tab(key, name, launch_time));
  }
  return tabs;
}

void write_open_channels(Defaults& defaults, const std::vector<chat::ChatChannel>& channels) {
  std::string text;
  for (size_t i = 0; i < channels.size(); ++i) {
    if (i) text += '\n';
    text += channel_key_line(channels[i]);
  }
  defaults.set_string(keys::open_channels, text);
}

// True only when the text was rewritten, which callers take as the sign to refresh the model. An
// unchanged name returns before the pruning, so names outside `kept` stay until the next real
// change.
bool write_group_name(Defaults& defaults, std::uint32_t id, const std::string& name,
                      const std::set<std::uint32_t>& kept) {
  // A line break or tab in a name from the server would cut the line or
  // plant a line for another group; an empty name names nothing.
  std::string line_name = chat::without_control_characters(name);
  if (line_name.empty()) return false;
  auto names = saved_group_names(defaults);
  if (auto it = names.find(id); it != names.end() && it->second == line_name) return false;
  names[id] = std::move(line_name);
  // The group just named stays even when `kept` lacks it. With 3, 5 and 8 stored and only 5 kept,
  // naming 9 leaves 5 and 9.
  std::erase_if(names, [&](const auto& entry) { return entry.first != id && !kept.contains(entry.first); });
  std::string text;
  for (const auto& [gid, gname] : names) {
    if (!text.empty()) text += '\n';
    text += fmt::format("{}\t{}", gid, gname);
  }
  defaults.set_string(keys::group_names, text);
  return true;
}

}  // namespace app::desktop
