#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "app/platform/color.hpp"
#include "app/platform/geometry.hpp"
#include "chat/blocked_account.hpp"

// The settings panel's rules without widgets: which page a sidebar click
// shows, where the background tiles go and how they look, and the Privacy
// page's list. Pure; the panel's views only draw what these give.
namespace app::desktop {

// The sidebar's pages in order; a page's index is its button's tag.
inline constexpr std::array<const char*, 3> kSettingsPageNames{"Appearance", "Chat", "Privacy"};

// The page a sidebar button of `tag` switches to, or none when the tag names
// no page or the page already shown. Example: tag 2 while on page 0 is 2;
// tag 0 while on 0, tag 3 and tag -1 are none.
std::optional<std::size_t> settings_page_target(int tag, std::size_t current, std::size_t pages);

// Help tips of the panel's hover buttons: the chat switches' own
// (kChatToggles), then one per background tile from kTileTipBase on.
inline constexpr int kTileTipBase = 10;

// Tile i of the Appearance page: four to a row, the first row at y 163 and
// every later scene on the second at y 21. Example: tile 5 is
// (180, 21, 156, 132).
platform::Rect background_tile_frame(std::size_t index);

// A tile's border and fill.
struct TileStyle {
  platform::Color border;
  double border_width = 0;
  platform::Color fill;
  friend bool operator==(const TileStyle&, const TileStyle&) = default;
};
// The chosen scene's tile is lit; hovering lights the border of any tile and
// keeps its fill.
TileStyle background_tile_style(bool selected, bool hovered);

// The Privacy page's list document: 40 points a row from the top, at least
// the 274 points the list shows. Example: 7 rows are 286 points.
double blocked_document_height(std::size_t rows);
// "3 blocked".
std::string blocked_count_text(std::size_t rows);
// The right-hand text of a row: "Zed Full  ·  #42" with a full name, else
// "account #42".
std::string blocked_detail_text(const chat::BlockedAccount& account);

// The views of row `index` of a list document `width` x `height`.
struct BlockedRowFrames {
  platform::Rect row, name, detail, separator;
  friend bool operator==(const BlockedRowFrames&, const BlockedRowFrames&) = default;
};
BlockedRowFrames blocked_row_frames(std::size_t index, double width, double height);
// Where "No blocked Battle.net accounts." stands in an empty list.
platform::Rect blocked_empty_text_frame(double height);

}  // namespace app::desktop
