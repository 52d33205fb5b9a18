#include "app/desktop/chat/tab_strip.hpp"

#include <algorithm>
#include <numeric>
#include <variant>

namespace app::desktop {
namespace {

constexpr double kPointsPerCharacter = 8.1;
constexpr double kTabPadding = 98;
constexpr double kNarrowestTab = 182;
constexpr double kWidestTab = 258;

constexpr platform::Color kCurrentColor{0.9, 0.975, 1.0, 1.0};
constexpr platform::Color kUnreadColor{0.42, 0.76, 0.95, 1.0};
constexpr platform::Color kOtherColor{0.255, 0.365, 0.49, 1.0};

// The common width the widest tabs are cut to so that all of them together
// take `room` points; tabs narrower than it keep their width.
// Example: widths 258, 182, 182 in 620 points give 256 (only the widest is
// cut); in 500 points all three get 166.67.
double common_cap(std::vector<double> widths, double room) {
  std::sort(widths.begin(), widths.end());
  double left = std::max(room, 0.0);
  for (std::size_t k = 0; k < widths.size(); ++k) {
    const double share = left / double(widths.size() - k);
    if (widths[k] > share) return share;
    left -= widths[k];
  }
  return widths.empty() ? 0 : widths.back();
}

// A tab whose title another tab shares, told apart as the join dialog tells
// its rows apart: by the mark of its channel's kind, and a channel joined by
// name by its name as written.
// Example: "Arcade" joined by name beside the Battle.net channel Arcade is
// "+ Arcade"; the Battle.net channel "# ARCADE".
QString twin_title(const ChannelTab& tab) {
  const QString name = QString::fromUtf8(tab.name.data(), qsizetype(tab.name.size()));
  QString title;
  if (std::holds_alternative<chat::ChatChannel::Private>(tab.channel.value)) {
    title = QStringLiteral("+ ") + name;
  } else if (std::holds_alternative<chat::ChatChannel::Club>(tab.channel.value)) {
    title = QStringLiteral("\u25C6 ") + name.toUpper();
  } else {
    title = QStringLiteral("# ") + name.toUpper();
  }
  if (tab.unread) title += QStringLiteral("  \u2022");
  return title;
}

}  // namespace

QString tab_title(const std::string& name, bool unread) {
  QString title = QString::fromUtf8(name.data(), qsizetype(name.size())).toUpper();
  if (unread) title += QStringLiteral("  \u2022");
  return title;
}

double tab_width(const QString& title) {
  const double characters = double(title.toUcs4().size());
  return std::clamp(characters * kPointsPerCharacter + kTabPadding, kNarrowestTab, kWidestTab);
}

TabStripLayout lay_out_tab_strip(const std::vector<ChannelTab>& tabs, std::size_t current, bool connected,
                                 double bar_width) {
  TabStripLayout out;
  out.join_enabled = connected;
  std::vector<double> widths;
  std::vector<QString> plain;
  for (const ChannelTab& tab : tabs) plain.push_back(tab_title(tab.name, false));
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    TabStripTab tab;
    const bool twin = std::count(plain.begin(), plain.end(), plain[i]) > 1;
    tab.title = twin ? twin_title(tabs[i]) : tab_title(tabs[i].name, tabs[i].unread);
    tab.width = tab_width(tab.title);
    tab.current = i == current;
    tab.color = tab.current ? kCurrentColor : tabs[i].unread ? kUnreadColor : kOtherColor;
    tab.closable = tabs[i].slot.has_value();
    widths.push_back(tab.width);
    out.tabs.push_back(std::move(tab));
  }
  const double room = bar_width - kAccountCornerWidth - kJoinButtonWidth - kFirstTabX;
  if (std::accumulate(widths.begin(), widths.end(), 0.0) > room) {
    const double cap = common_cap(widths, room);
    for (TabStripTab& tab : out.tabs) tab.width = std::min(tab.width, cap);
  }
  double x = kFirstTabX;
  for (TabStripTab& tab : out.tabs) {
    tab.x = x;
    x += tab.width;
  }
  out.join_x = x;
  return out;
}

}  // namespace app::desktop
