#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

#include "app/desktop/model/channel_tab.hpp"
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

}  // namespace app::desktop
