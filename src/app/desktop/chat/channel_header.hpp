#pragma once

#include <QFont>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/connection/client_command.hpp"
#include "app/desktop/model/channel_tab.hpp"
#include "app/platform/color.hpp"
#include "chat/image_table_entry.hpp"

// What the views around the transcript say for the current tab: the roster
// heading and count, the composer's placeholder and whether it takes input,
// the account portrait, and whether Return sends. Pure; main thread like its
// callers.
namespace app::desktop {

struct ChannelHeader {
  QString heading;
  // With a filter, the two parts of the heading: the channel's name and the
  // typed text.
  QString channel_name;
  QString filter;
  // The heading's colour; none keeps the colour it has (no tab open).
  std::optional<platform::Color> heading_color;
  QString count;
  bool clear_button_visible = false;
  QString placeholder;
  bool composer_enabled = false;
};

// The header of `tab` (none: no tab open), with `matched` of its members
// passing the roster filter `filter`.
// Example: a tab "Ladder" with 120 members, filter "ab" matching 7 reads
// "Ladder  /  ab" and "7 / 120" in the focus colour, clear button shown.
ChannelHeader channel_header(const ChannelTab* tab, const QString& filter, std::size_t matched, bool roster_focused,
                             bool connected);

// The heading with a filter as it fits `width` points in `font`: the
// channel's name gives way first, so the typed text stays in sight, then
// the start of the typed text. Whole when it fits.
// Example: "Looking for Team" filtered by "ab" in a narrow heading reads
// "Looking for T…  /  ab".
QString filtered_heading(const QString& name, const QString& filter, const QFont& font, double width);

// The composer takes input while connected, in a joined tab whose initial
// member list is complete; with no tab open, while connected.
bool composer_enabled(const ChannelTab* tab, bool connected);

// What Return in the composer sends: the text without white space at either
// end, to the current tab's slot, while connected. None leaves the text
// where it is.
// Example: "   hello  " sends "hello"; "   " sends nothing.
std::optional<connection::ClientCommand::SendMessage> message_to_send(std::string_view composer_text, bool connected,
                                                                      const ChannelTab* tab);

// The channel "/join <channel>" in the composer names: the text after the
// command word (in any case), trimmed of white space; empty when none
// follows; none when the text is no join command, which then goes out as a
// message. Example: " /join  Quiet Room " gives "Quiet Room", "/JOIN 1033"
// gives "1033", "/joined" none.
std::optional<std::string> composer_join_text(std::string_view composer_text);

}  // namespace app::desktop
