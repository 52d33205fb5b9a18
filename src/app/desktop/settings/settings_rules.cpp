/*
 * Works out the settings panel's page switches, frames, styles and texts from the arguments alone,
 * keeping no state; y grows upward in its frames, so rows further from the top get smaller y
 * values.
 */
#include "app/desktop/settings/settings_rules.hpp"

#include <algorithm>

namespace app::desktop {

using platform::Color;
using platform::Rect;

std::optional<std::size_t> settings_page_target(int tag, std::size_t current, std::size_t pages) {
  if (tag < 0 || std::size_t(tag) >= pages || std::size_t(tag) == current) return std::nullopt;
  return std::size_t(tag);
}

Rect background_tile_frame(std::size_t index) {
  const double column = double(index % 4);
  // A step of 166 leaves 10 points between tiles; index 8 would get tile 4's frame, so the two
  // rows hold eight scenes.
  return {14 + 166 * column, index < 4 ? 163.0 : 21.0, 156, 132};
}

TileStyle background_tile_style(bool selected, bool hovered) {
  TileStyle style = selected ? TileStyle{{0.2, 0.66, 0.94, 1}, 2, {0.035, 0.11, 0.17, 1}}
                             : TileStyle{{0.075, 0.22, 0.32, 1}, 1, {0.022, 0.047, 0.068, 1}};
  if (hovered) {
    style.border = {0.2, 0.66, 0.94, 1};
    style.border_width = 2;
  }
  return style;
}

double blocked_document_height(std::size_t rows) { return std::max(40.0 * double(rows) + 6, 274.0); }

std::string blocked_count_text(std::size_t rows) { return std::to_string(rows) + " blocked"; }

std::string blocked_detail_text(const chat::BlockedAccount& account) {
  const std::string id = std::to_string(account.account_id);
  if (account.full_name) return *account.full_name + "  \u00B7  #" + id;
  return "account #" + id;
}

BlockedRowFrames blocked_row_frames(std::size_t index, double width, double height) {
  // With 7 rows in 286 points, row 0 starts at 246 and row 6 at 6, the spare points added to the
  // height.
  const double top = height - 40 * double(index + 1);
  return {{0, top + 2, width, 36}, {16, top + 11, 310, 20}, {330, top + 11, 278, 18}, {0, top + 1, width, 1}};
}

Rect blocked_empty_text_frame(double height) { return {16, height - 35, 500, 20}; }

}  // namespace app::desktop
