#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop/model/channel_tab.hpp"
#include "app/desktop/model/join_rules.hpp"
#include "app/desktop/model/group_rules.hpp"
#include "app/desktop/controls/resources.hpp"
#include "chat/chat_channel.hpp"

// The join dialog's list as rows, without widgets: which channels it offers
// for a search text, in which order and with which words and icons, where
// the keyboard moves the selection and what confirming a row does. Main
// thread only, like the window's data it reads.
namespace app::desktop::join {

// The row kinds in display order of their sections.
enum class Kind : std::uint8_t {
  Group = 0,      // one of the user's groups
  Channel = 1,    // a Battle.net channel
  Community = 2,  // a group found by the search
  Typed = 3,      // the channel the search text names
};

// One row of the list.
struct Channel {
  std::string name;                   // the row's title; the search matches it
  std::optional<std::string> detail;  // a short word at the right
  chat::ChatChannel channel;          // what the row joins
  ImageRef icon;                      // none: the kind's glyph in a badge
  Kind kind = Kind::Channel;
};

// What the rows are built from.
struct Sources {
  std::string search;  // the field's text, trimmed
  std::vector<chat::ChatChannel> open;
  const std::map<std::uint32_t, GroupName>* group_names = nullptr;
  const std::set<std::uint32_t>* own_groups = nullptr;
  const std::vector<std::uint32_t>* conference_ids = nullptr;
  const std::vector<std::uint32_t>* search_results = nullptr;
};

// The word of a group category 1 to 12, e.g. 8 is "Broadcaster"; none for
// any other number.
std::optional<std::string> category_word(std::uint8_t category);

// The channel a typed text names: a public channel for a 16-bit decimal
// number with an optional leading "+", else the private channel of that
// name. Example: "+1031" is public 1031; "70000" and "-5" are names.
chat::ChatChannel typed_channel(std::string_view text);

// The next row from `from` on (itself included) that passes the filter for
// the lower-cased query, or none at the end: communities always pass, the
// other rows when the query is empty or their lower-cased name holds it.
std::optional<Channel> next_matching_channel(const std::vector<Channel>& rows, std::size_t& from, const QString& query);

// The rows for the search text: the typed channel first (unless a row the
// filter shows has its key), then the user's groups (empty search only), the Battle.net
// channels and up to five communities (search only), filtered.
std::vector<Channel> build_rows(const Sources& sources, const AppAssets& assets);

// The selection kept inside the rows: at most the last index, 0 with none.
std::size_t clamp_selection(std::size_t selection, std::size_t rows);
// One step up (-1) or down (+1), wrapping at both ends; unchanged with no
// rows. Example: up from 0 of 4 rows is 3, down from 3 is 0.
std::size_t move_selection(std::size_t selection, int step, std::size_t rows);

inline constexpr double kRowHeight = 44;
inline constexpr double kHeaderHeight = 46;

// Section headers drawn above the rows: one before each row whose kind
// differs from the row before it, never before the typed row.
std::size_t header_count(const std::vector<Channel>& rows);
// The list document's height: the visible height, or rows and headers
// stacked (44 and 46 points) with a 6-point margin when taller.
double document_height(const std::vector<Channel>& rows, double visible);

// What confirming the selected row does.
struct JoinChoice {
  enum class Kind {
    Nothing,  // no row selected
    Switch,   // the channel is open: its tab becomes current
    Offline,  // not connected: nothing more happens
    Refused,  // a typed name the saved channel list cannot hold
    Limit,    // seven tabs are open
    Open,     // a new waiting tab, then the join request
  };
  Kind kind = Kind::Nothing;
  std::size_t tab = 0;  // for Switch
  chat::ChatChannel channel{chat::ChatChannel::Public{0}};
};

JoinChoice choose_join(const std::vector<Channel>& rows, std::size_t selection, const std::vector<ChannelTab>& tabs,
                       bool connected);
// What confirming the typed-channel row for `text` does.
// Example: "1033" with General open switches to it; "Quiet Room" while
// connected with fewer than seven tabs opens the private channel.
JoinChoice choose_typed_join(std::string_view text, const std::vector<ChannelTab>& tabs, bool connected);

// How the group search follows the typing: each keystroke restarts a
// 0.35-second wait when the trimmed text has 3 or more bytes; the search
// then sends the text as it is when the wait ends.
class SearchSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kWait{350};

  // The text changed; true when a search is (re)scheduled, false when the
  // text is too short and the results are to be emptied.
  bool typed(std::size_t trimmed_bytes, Clock::time_point now);
  // Whether the wait has ended at `now`; it then ends the schedule.
  bool take_due(Clock::time_point now);
  std::optional<Clock::time_point> due() const { return due_; }

 private:
  std::optional<Clock::time_point> due_;
};

}  // namespace app::desktop::join
