#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

#include "app/desktop/chat/channel_tab.hpp"
#include "app/platform/color.hpp"

// The tab bar as numbers: each tab's title, place, width and colour, and
// where the "+" button goes; plus the index rules of selecting and closing.
// The tab bar view draws exactly this. Pure; main thread like its callers.
namespace app::desktop {

// Tabs start right of the window's menu corner.
inline constexpr double kFirstTabX = 116;
inline constexpr double kTabHeight = 36;
inline constexpr double kJoinButtonWidth = 46;
// The account button's corner at the bar's right end (its container is this
// wide); the "+" button must end left of it.
inline constexpr double kAccountCornerWidth = 41.208333333333336;

struct TabStripTab {
  QString title;  // upper-cased name, with "  •" while unread
  double x = 0;
  double width = 0;
  platform::Color color;
  bool current = false;
  bool closable = false;  // joined tabs carry a "×"
};

struct TabStripLayout {
  std::vector<TabStripTab> tabs;
  double join_x = kFirstTabX;  // the "+" button and the divider before it
  bool join_enabled = false;   // only while connected
};

// The title a tab shows. Example: "General" unread is "GENERAL  •";
// "straße" is "STRASSE".
QString tab_title(const std::string& name, bool unread);

// A title's width before narrowing: 8.1 points per Unicode scalar value and
// 98 more, between 182 and 258. Example: "A" is 182; 40 letters are 258.
double tab_width(const QString& title);

// Lays the tabs out from x = 116 on a bar `bar_width` points wide. Tabs
// that would show the same title are different channels and show so: each
// behind the mark of its kind as the join dialog draws it ("#" a Battle.net
// channel, "+" a channel joined by name, shown as written, "◆" a group).
// Where the widths would push "+" under the account corner, every tab wider
// than an even share is cut to a common width so that "+" ends where the
// corner begins; otherwise the widths above hold.
TabStripLayout lay_out_tab_strip(const std::vector<ChannelTab>& tabs, std::size_t current, bool connected,
                                 double bar_width);

// The tab a "select" button's tag names, unless it is out of range or the
// current tab already.
std::optional<std::size_t> tab_to_select(long tag, std::size_t count, std::size_t current);

// The current tab after closing tab `closed` with `remaining` tabs left: the
// same tab stays current; closing the current tab selects the one that moved
// into its place, or the new last tab.
// Example: closing 2 of 3 while 2 is current gives 1; closing 0 while 2 is
// current gives 1.
std::size_t current_after_close(std::size_t closed, std::size_t current, std::size_t remaining);

}  // namespace app::desktop
