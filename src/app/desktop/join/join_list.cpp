/*
 * Turns the search text and the known groups and channels into the rows of the join list, and a
 * confirmed row into a JoinChoice. build_rows gathers candidates, filters them by name and puts
 * the typed channel on top; the kinds of neighbouring rows then decide the headers and the
 * document height. choose_join compares the row's channel with the open tabs and applies the
 * refusals in a fixed order. The row functions keep no state between calls, while SearchSchedule
 * holds the due time of a waiting search and gets the time from its caller.
 */
#include "app/desktop/join/join_list.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "app/desktop/store/settings.hpp"
#include "chat/control_characters.hpp"

namespace app::desktop::join {
namespace {

// Indexed by category number. Entry 0 is null, so category_word has to turn 0 away before a string
// is made from it.
constexpr std::array<const char*, 13> kCategoryWords = {
    nullptr,  "Community",   "Barcraft", "Esports team",   "Coaching", "Company",       "Region",
    "School", "Broadcaster", "Other",    "Esports league", "Arcade",   "Internet cafe",
};

// The Battle.net channels the list offers by number; every other number,
// 1029 among them, is never listed.
constexpr std::uint16_t kListedChannels[] = {1027, 1028, 1030, 1031, 1032, 1033, 1034};

bool is_open(const Sources& s, const chat::ChatChannel& channel) {
  return std::find(s.open.begin(), s.open.end(), channel) != s.open.end();
}

ImageRef group_icon(const AppAssets& assets, std::uint8_t category) {
  return category < assets.group_icons.size() ? assets.group_icons[category] : nullptr;
}

bool is_clan(const GroupName& group) { return group.kind == 2; }

void add_own_groups(const Sources& s, const AppAssets& assets, std::vector<Channel>& rows) {
  // The loop goes over named groups, so one of the user's groups without a known name gets no row.
  // Rows come in ascending id order, not by name.
  for (const auto& [id, group] : *s.group_names) {
    const chat::ChatChannel channel = chat::ChatChannel::Club{id};
    if (!s.own_groups->contains(id) || is_open(s, channel)) continue;
    std::optional<std::string> detail =
        is_clan(group) ? std::optional<std::string>("Clan") : category_word(group.category);
    // A group that is no clan and whose category is 0 or above 12 has no word and is left out.
    if (!detail) continue;
    ImageRef icon = is_clan(group) ? assets.clan_icon : group_icon(assets, group.category);
    rows.push_back({group.name, std::move(detail), channel, std::move(icon), Kind::Group});
  }
}

void add_communities(const Sources& s, const AppAssets& assets, std::vector<Channel>& rows) {
  constexpr std::size_t kMostCommunities = 5;
  std::vector<std::uint32_t> added;
  for (const std::uint32_t id : *s.search_results) {
    // Counts rows added, not ids looked at, so open, repeated or unnamed groups do not use up the
    // five places. Results 7, 7, 9 with 9 unnamed give one row; 9 can appear in a later rebuild
    // once its name is known.
    if (added.size() >= kMostCommunities) break;
    const chat::ChatChannel channel = chat::ChatChannel::Club{id};
    const auto group = s.group_names->find(id);
    if (is_open(s, channel) || std::find(added.begin(), added.end(), id) != added.end() ||
        group == s.group_names->end())
      continue;
    const GroupName& g = group->second;
    std::string detail = "Community";
    // Private is checked first, so a private clan is described by the invitation it needs yet
    // keeps the clan icon below.
    if (g.is_private) {
      detail = "Private \u2014 needs an invitation";
    } else if (is_clan(g)) {
      detail = "Clan";
    } else if (g.category >= 2) {
      // A number without a word, such as 13, keeps "Community", as do 0 and 1.
      if (auto word = category_word(g.category)) detail = *word;
    }
    ImageRef icon = is_clan(g) ? assets.clan_icon : group_icon(assets, g.category);
    // Groups with no icon of their own borrow that of category 1, so group_icons needs at least
    // two entries.
    if (!icon && !is_clan(g)) icon = assets.group_icons[1];
    rows.push_back({g.name, std::move(detail), channel, std::move(icon), Kind::Community});
    added.push_back(id);
  }
}

void add_battle_net_channels(const Sources& s, const AppAssets& assets, std::vector<Channel>& rows) {
  std::vector<std::uint16_t> numbers;
  // Larger ids are dropped, not cut to 16 bits, which would name another channel: 66563 would turn
  // into 1027.
  for (const std::uint32_t id : *s.conference_ids)
    if (id <= 0xFFFF) numbers.push_back(std::uint16_t(id));
  // The fallback applies when no id fits 16 bits, before the listed check. Ids holding just 1029
  // therefore give no channel row at all.
  if (numbers.empty()) numbers.push_back(1033);
  for (const std::uint16_t number : numbers) {
    const chat::ChatChannel channel = chat::ChatChannel::Public{number};
    if (is_open(s, channel) ||
        std::find(std::begin(kListedChannels), std::end(kListedChannels), number) == std::end(kListedChannels))
      continue;
    rows.push_back({channel_display_name(channel), std::nullopt, channel, assets.channel, Kind::Channel});
  }
}

}  // namespace

std::optional<std::string> category_word(std::uint8_t category) {
  if (category == 0 || category >= kCategoryWords.size()) return std::nullopt;
  return kCategoryWords[category];
}

chat::ChatChannel typed_channel(std::string_view text) {
  if (auto number = parse_decimal(text, 0xFFFF)) return chat::ChatChannel::Public{std::uint16_t(*number)};
  return chat::ChatChannel::Private{std::string(text)};
}

std::optional<Channel> next_matching_channel(const std::vector<Channel>& rows, std::size_t& from,
                                             const QString& query) {
  while (from < rows.size()) {
    // `from` moves past the row before the test, so passing the same variable again continues
    // after the row returned. Communities skip the name test because the group search already
    // picked them.
    const Channel& row = rows[from++];
    if (row.kind == Kind::Community || query.isEmpty() || QString::fromStdString(row.name).toLower().contains(query))
      return row;
  }
  return std::nullopt;
}

std::vector<Channel> build_rows(const Sources& sources, const AppAssets& assets) {
  std::vector<Channel> built;
  if (sources.search.empty())
    add_own_groups(sources, assets, built);
  else
    add_communities(sources, assets, built);
  // Channels follow the groups or communities, whatever the numeric order of Kind.
  add_battle_net_channels(sources, assets, built);

  const QString query = QString::fromStdString(sources.search).toLower();
  std::vector<Channel> shown;
  std::size_t next = 0;
  while (auto row = next_matching_channel(built, next, query)) shown.push_back(std::move(*row));
  std::vector<Channel> rows;
  if (!sources.search.empty()) {
    // Open channels were left out of the rows above, so typing the name or number of one gives a
    // typed row, and confirming it switches to its tab.
    chat::ChatChannel typed = typed_channel(sources.search);
    // A row shown for the same channel wins. One the filter hides does
    // not: a typed number such as 1033 names General without holding its
    // name, and the typed row is then the only way to it.
    const bool shown_already =
        std::any_of(shown.begin(), shown.end(), [&](const Channel& row) { return row.channel == typed; });
    if (!shown_already) {
      // A name with a control character still gets a row that says so; choose_join refuses it when
      // confirmed.
      const bool is_number = std::holds_alternative<chat::ChatChannel::Public>(typed.value);
      std::string detail = is_number                                     ? "public channel id"
                           : chat::has_control_character(sources.search) ? "not a channel name"
                                                                         : "join by name";
      rows.push_back({sources.search, std::move(detail), std::move(typed), assets.channel, Kind::Typed});
    }
  }
  // The typed row stays in front, so with the selection reset to 0 on each text change, Return
  // joins what was typed.
  std::move(shown.begin(), shown.end(), std::back_inserter(rows));
  return rows;
}

std::size_t clamp_selection(std::size_t selection, std::size_t rows) {
  return rows == 0 ? 0 : std::min(selection, rows - 1);
}

std::size_t move_selection(std::size_t selection, int step, std::size_t rows) {
  if (rows == 0) return selection;
  const auto count = static_cast<long long>(rows);
  // The remainder keeps the sign of the dividend: up from 0 of 5 rows gives -1, and adding 5 gives
  // 4. Unsigned arithmetic would not go below zero, hence the signed type.
  long long next = (static_cast<long long>(selection) + step) % count;
  if (next < 0) next += count;
  return std::size_t(next);
}

std::size_t header_count(const std::vector<Channel>& rows) {
  std::size_t headers = 0;
  // Typed, Community, Community, Channel gives 2 headers. Rows of one kind must stand together, or
  // the kind would get a header for each run.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].kind != Kind::Typed && (i == 0 || rows[i].kind != rows[i - 1].kind)) ++headers;
  return headers;
}

double document_height(const std::vector<Channel>& rows, double visible) {
  // Those 4 rows with 2 headers need 176 + 92 + 6 = 274 points, so a visible height of 356 wins; 7
  // rows with 2 headers need 406 and scroll.
  return std::max(visible, double(rows.size()) * kRowHeight + double(header_count(rows)) * kHeaderHeight + 6);
}

JoinChoice choose_join(const std::vector<Channel>& rows, std::size_t selection, const std::vector<ChannelTab>& tabs,
                       bool connected) {
  if (selection >= rows.size()) return {JoinChoice::Kind::Nothing, 0, chat::ChatChannel::Public{0}};
  const chat::ChatChannel& channel = rows[selection].channel;
  // Open tabs are checked before everything else, so switching works while offline and with all
  // tabs in use.
  for (std::size_t i = 0; i < tabs.size(); ++i)
    if (tabs[i].channel == channel) return {JoinChoice::Kind::Switch, i, channel};
  // Refused whatever the stage, so the user learns why nothing opens.
  if (const auto* named = std::get_if<chat::ChatChannel::Private>(&channel.value);
      named && chat::has_control_character(named->name))
    return {JoinChoice::Kind::Refused, 0, channel};
  if (!connected) return {JoinChoice::Kind::Offline, 0, channel};
  if (tabs.size() >= kMaxTabs) return {JoinChoice::Kind::Limit, 0, channel};
  return {JoinChoice::Kind::Open, 0, channel};
}

JoinChoice choose_typed_join(std::string_view text, const std::vector<ChannelTab>& tabs, bool connected) {
  // A one-row list sends typed text through the same checks, in the same order, as a row of the
  // dialog.
  const std::vector<Channel> row = {{std::string(text), std::nullopt, typed_channel(text), nullptr, Kind::Typed}};
  return choose_join(row, 0, tabs, connected);
}

bool SearchSchedule::typed(std::size_t trimmed_bytes, Clock::time_point now) {
  // The earlier due time goes first, so shortening the text below 3 bytes cancels the waiting
  // search.
  due_.reset();
  if (trimmed_bytes < 3) return false;
  due_ = now + kWait;
  return true;
}

bool SearchSchedule::take_due(Clock::time_point now) {
  // Typed at 0 ms, the search is due at 350: asking at 349 gives false and keeps the due time,
  // asking at 350 gives true once, and later calls give false until the next typing.
  if (!due_ || now < *due_) return false;
  due_.reset();
  return true;
}

}  // namespace app::desktop::join
