/*
 * Gives presence states their words and colours and turns chat messages into styled text. A
 * message takes two steps: split_message_body finds the lobby links as byte ranges, then
 * append_message_body cuts each range out and appends it in the font and colour of its kind.
 */
#include "app/desktop/controls/text_style.hpp"

#include "app/desktop/controls/builders.hpp"

namespace app::desktop {

PresenceStyle presence_style(chat::PresenceState state) {
  using enum chat::PresenceState;
  switch (state) {
    case Available: return {"Available", {0.28, 0.82, 0.52, 1}};
    case Away: return {"Away", {1.0, 0.66, 0.12, 1}};
    case Busy: return {"Busy", {0.95, 0.34, 0.22, 1}};
    case InGame: return {"In Game", {0.88, 0.18, 0.14, 1}};
    case Offline: return {"Offline", {0.49, 0.56, 0.66, 1}};
    // Unknown leaves the switch and takes the return below it, which also serves a value outside
    // the enumerators.
    case Unknown: break;
  }
  return {"Presence unknown", {0.49, 0.56, 0.66, 1}};
}

std::optional<platform::Color> presence_tint(chat::PresenceState state) {
  if (state != chat::PresenceState::InGame) return std::nullopt;
  return presence_style(state).color;
}

std::vector<BodyRun> split_message_body(std::string_view m) {
  constexpr std::string_view kMarker = "lobbyLink(";
  std::vector<BodyRun> runs;
  // `s` is where the next search starts and `t` is the end of what has been emitted. A malformed
  // link moves only `s`, so its characters stay in the next Text run.
  std::size_t s = 0;
  std::size_t t = 0;
  while (true) {
    const std::size_t mark = m.find(kMarker, s);
    if (mark == std::string_view::npos) break;
    const std::size_t q = mark + kMarker.size();
    const std::size_t comma = m.find(',', q);
    bool digits = comma != std::string_view::npos && comma > q;
    for (std::size_t i = q; digits && i < comma; ++i) digits = m[i] >= '0' && m[i] <= '9';
    if (!digits) {
      s = q;
      continue;
    }
    const std::size_t close = m.find(')', comma + 1);
    // A missing ")" or an empty label makes this plain text.
    if (close == std::string_view::npos || close == comma + 1) {
      s = q;
      continue;
    }
    // In "go lobbyLink(12,Fun);now" mark is 3, comma 15, close 19 and end 21, giving Text {0, 3},
    // Link {16, 3} and Text {21, 3}.
    std::size_t end = close + 1;
    if (end < m.size() && m[end] == ';') ++end;
    if (t < mark) runs.push_back({BodyRun::Kind::Text, t, mark - t});
    runs.push_back({BodyRun::Kind::Link, comma + 1, close - comma - 1});
    s = t = end;
  }
  if (t < m.size()) runs.push_back({BodyRun::Kind::Text, t, m.size() - t});
  return runs;
}

void append_message_body(platform::AttributedString& s, std::string_view message, const QFont& text_font,
                         const QFont& link_font, const platform::ParagraphStyle& paragraph) {
  const platform::Color text_color{0.84, 0.88, 0.94, 1};
  const platform::Color link_color{1.0, 0.72, 0.3, 1};
  for (const BodyRun& run : split_message_body(message)) {
    // Each run is cut from the UTF-8 text by bytes, then converted alone.
    const std::string_view piece = message.substr(run.start, run.length);
    const QString text = QString::fromUtf8(piece.data(), qsizetype(piece.size()));
    if (run.kind == BodyRun::Kind::Text) {
      append_styled_text(s, text, text_font, text_color, paragraph);
    } else {
      append_styled_text(s, text, link_font, link_color, paragraph);
      s.runs().back().underline = true;
    }
  }
}

}  // namespace app::desktop
