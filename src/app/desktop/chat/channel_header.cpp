/*
 * Works out from a tab, the roster filter and the connection what the text around the transcript
 * says and what Return in the composer does. channel_header fills the struct; with a filter, its
 * channel_name and filter go on to filtered_heading, which fits them to a width.
 * composer_join_text has to be asked before message_to_send, which would send a "/join" line as an
 * ordinary message. Nothing is kept between calls.
 */
#include "app/desktop/chat/channel_header.hpp"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <string>

#include "chat/white_space.hpp"

namespace app::desktop {
namespace {

constexpr platform::Color kFocusColor{0.2, 0.66, 0.94, 1.0};
constexpr platform::Color kPrimary{0.84, 0.88, 0.94, 1.0};

}  // namespace

bool composer_enabled(const ChannelTab* tab, bool connected) {
  // Without a tab the composer still takes input, so that "/join" can be typed.
  if (!tab) return connected;
  return connected && tab->slot.has_value() && tab->roster_complete;
}

ChannelHeader channel_header(const ChannelTab* tab, const QString& filter, std::size_t matched, bool roster_focused,
                             bool connected) {
  ChannelHeader h;
  h.composer_enabled = composer_enabled(tab, connected);
  if (!tab) {
    h.heading = QStringLiteral("No channel");
    h.count = QStringLiteral("0 online");
    h.placeholder = QStringLiteral("Use /join <channel> to join a channel");
    return h;
  }
  const QString name = QString::fromStdString(tab->name);
  const std::size_t total = tab->members.size();
  h.heading = filter.isEmpty() ? name : name + QStringLiteral("  /  ") + filter;
  h.channel_name = name;
  h.filter = filter;
  h.heading_color = roster_focused || !filter.isEmpty() ? kFocusColor : kPrimary;
  // A filter decides the count even while the roster has the focus.
  if (!filter.isEmpty()) {
    h.count = QStringLiteral("%1 / %2").arg(matched).arg(total);
  } else if (roster_focused) {
    h.count = QStringLiteral("type to filter");
  } else {
    h.count = (tab->roster_complete ? QStringLiteral("%1 online") : QStringLiteral("%1 loading")).arg(total);
  }
  h.clear_button_visible = !filter.isEmpty();
  h.placeholder = QStringLiteral("Press Enter to chat");
  return h;
}

QString filtered_heading(const QString& name, const QString& filter, const QFont& font, double width) {
  const QString separator = QStringLiteral("  /  ");
  const QString whole = name + separator + filter;
  const QFontMetricsF m(font);
  if (m.horizontalAdvance(whole) <= width) return whole;
  // The name's first character stays, so the heading never reads as a bare
  // "…" (the metrics may round the width asked for below the cut's own).
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
  // Counted in graphemes, so a letter and its combining accent stay together; the lower bound
  // covers a failed boundary search, which returns -1.
  const qsizetype first = name.isEmpty() ? 0 : std::max<qsizetype>(1, graphemes.toNextBoundary());
  const QString least_name = first >= name.size() ? name : name.left(first) + QChar(0x2026);
  // Negative when the separator and filter alone are too wide, which leads to the last case, where
  // the filter is cut.
  const double for_name = width - m.horizontalAdvance(separator + filter);
  if (for_name >= m.horizontalAdvance(least_name)) {
    const QString cut = m.elidedText(name, Qt::ElideRight, for_name);
    return (cut.size() < least_name.size() ? least_name : cut) + separator + filter;
  }
  // The newest typed letters are the ones to see.
  return least_name + separator +
         m.elidedText(filter, Qt::ElideLeft, std::max(0.0, width - m.horizontalAdvance(least_name + separator)));
}

std::optional<connection::ClientCommand::SendMessage> message_to_send(std::string_view composer_text, bool connected,
                                                                      const ChannelTab* tab) {
  const std::string_view text = chat::trim_white_space(composer_text);
  if (text.empty() || !connected || !tab || !tab->slot) return std::nullopt;
  return connection::ClientCommand::SendMessage{std::string(text), *tab->slot};
}

std::optional<std::string> composer_join_text(std::string_view composer_text) {
  const std::string_view text = chat::trim_white_space(composer_text);
  const std::string_view word = chat::first_word(text);
  constexpr std::string_view kCommand = "/join";
  // The sizes are compared first, so std::equal stays within kCommand and "/joined" is refused.
  // Only ASCII letters are lowered, whatever the locale.
  const bool is_join = word.size() == kCommand.size() &&
                       std::equal(word.begin(), word.end(), kCommand.begin(),
                                  [](char a, char b) { return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b; });
  if (!is_join) return std::nullopt;
  // `text` is already trimmed, so the command word starts at 0 and its size is where the rest
  // begins.
  return std::string(chat::trim_white_space(text.substr(word.size())));
}

}  // namespace app::desktop
