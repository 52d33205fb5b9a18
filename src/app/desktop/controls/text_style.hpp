#pragma once

#include <QFont>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/platform/attributed_text.hpp"
#include "chat/chat_user.hpp"

namespace app::desktop {

struct PresenceStyle {
  const char* word;
  platform::Color color;
};

// The word and colour of a presence state. Example: Away is "Away" in
// (1.0, 0.66, 0.12); Offline and Unknown share the same grey.
PresenceStyle presence_style(chat::PresenceState state);
// The tint of a presence's icon: its colour in game, whose icon file is a
// template; none otherwise.
std::optional<platform::Color> presence_tint(chat::PresenceState state);

// One run of a message body, by UTF-8 byte position and length; a link run
// covers only the link's label.
struct BodyRun {
  enum class Kind : std::uint8_t { Text, Link };
  Kind kind = Kind::Text;
  std::size_t start = 0;
  std::size_t length = 0;
  friend bool operator==(const BodyRun&, const BodyRun&) = default;
};

// Splits a message at its lobby links "lobbyLink(<digits>,<label>)" with an
// optional ";" after them.
// Example: "go lobbyLink(12,Fun);now" gives Text "go ", Link "Fun",
// Text "now".
std::vector<BodyRun> split_message_body(std::string_view message);

// Main thread (fonts). Appends a message: plain runs in the text colour, link labels in the link
// colour and underlined.
void append_message_body(platform::AttributedString& s, std::string_view message, const QFont& text_font,
                         const QFont& link_font, const platform::ParagraphStyle& paragraph);

}  // namespace app::desktop
