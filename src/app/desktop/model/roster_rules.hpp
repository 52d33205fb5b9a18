#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chat/chat_user.hpp"

// The roster's rules that need no window: which members the filter shows,
// how a change of the shown list reaches the table, when a flush waits for
// the pointer and what the member card says. Pure; any
// thread.
namespace app::desktop {

// Typing never makes the filter longer than this many characters.
inline constexpr std::size_t kRosterFilterLimit = 64;

// The filter made ready once for a whole list: trimmed of white space and
// lower-cased with the full Unicode mapping.
class RosterFilter {
 public:
  explicit RosterFilter(const QString& text);
  bool empty() const { return needle_.isEmpty(); }
  // The member's shown name, else its raw name with the "#digits" still on.
  // Example: filter "#12" matches "Ann#1234" (shown as "Ann") through the
  // raw name; "<abc>" matches clan tag ABC through "<ABC> Ann".
  bool matches(const chat::ChatUser& member) const;

 private:
  QString needle_;
  std::string utf8_;
  bool ascii_ = true;
};

bool roster_filter_matches(const chat::ChatUser& member, const QString& filter);
// The ids of the members passing the filter, in list order.
std::vector<std::uint32_t> filtered_user_ids(const std::vector<chat::ChatUser>& members, const QString& filter);

// The filter after typing `typed`: control characters (U+0000 to U+001F,
// U+007F to U+009F) dropped, cut to 64 characters; none when the filter is
// already full. Example: 63 "q" and "abc" give 63 "q" and "a".
std::optional<QString> typed_roster_filter(const QString& current, const QString& typed);
// The filter without its last character, a whole code point whatever its
// length. Example: "zé" gives "z"; "" stays "".
QString without_last_character(const QString& text);

// How the table goes from one shown list to the next.
enum class RosterChange : std::uint8_t {
  Animate,     // few rows come and go, the others keep their order
  RedrawRows,  // the same ids in the same order: rows redraw in place
  Reload,      // anything else: a full reload with a short fade
};
struct RosterDiff {
  RosterChange change = RosterChange::Reload;
  // Positions in the old list of the rows that go, ascending (Animate only).
  std::vector<int> removed;
  // Positions in the new list of the rows that come, ascending (Animate only).
  std::vector<int> inserted;
};
// At most this many rows come and go with an animation.
inline constexpr std::size_t kMostAnimatedRows = 24;
// Example: [1, 2, 3] → [1, 3, 4] removes position 1 and inserts position 2;
// [1, 2] → [2, 1] reloads (the kept members changed order).
RosterDiff roster_diff(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after);

// Whether a due flush waits because the pointer rests over the roster: in
// 0.4-second steps, for at most 10 seconds from the first time it waited.
struct FlushDeferral {
  using Clock = std::chrono::steady_clock;
  static constexpr double kStep = 0.4;
  static constexpr double kLongest = 10;
  bool wait = false;
  // When it first waited: kept while it waits, none once it flushes.
  std::optional<Clock::time_point> since;
};
FlushDeferral flush_deferral(bool pointer_over_roster, std::optional<FlushDeferral::Clock::time_point> since,
                             FlushDeferral::Clock::time_point now);

// The PRESENCE row's text. Example: Away with presence id 77 gives
// "Away · #77"; state 5 without an id gives "Unknown".
std::string presence_value(const chat::ChatUser& member);

}  // namespace app::desktop
