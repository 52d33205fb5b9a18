#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/geometry.hpp"
#include "app/platform/image.hpp"
#include "chat/chat_user.hpp"
#include "chat/image_table_entry.hpp"

class QPainter;
class QRectF;

namespace app::desktop {

using platform::ImageRef;

// Every image of the window; a file that did not load leaves its slot empty.
struct AppAssets {
  ImageRef button_active, button_idle;
  ImageRef top_nav_background, top_nav_divider, top_nav_hover, top_nav_selected, top_nav_selected_line,
      top_nav_selected_line_glow;
  ImageRef warning_button_active, warning_button_idle;
  ImageRef friends, toast_background, toast_badge, channel;
  ImageRef account_placeholder, friend_placeholder;
  ImageRef status_available, status_away, status_busy, status_offline, status_in_game;
  ImageRef checkbox_mark, tooltip_fill;
  ImageRef frame;  // the portrait frame
  ImageRef modal_frame, modal_title_band, modal_hex, modal_glow_left, modal_glow_right, modal_glow_top,
      modal_glow_bottom;
  ImageRef warning_frame, warning_glow_left, warning_glow_right, warning_hex_top, warning_hex_bottom;

  // Slot 0 stays empty; slots 1 to 12 are the group category icons.
  std::array<ImageRef, 13> group_icons;
  ImageRef clan_icon;
  // Only the scenes that loaded, in scene order.
  std::vector<std::pair<std::string, ImageRef>> chat_backgrounds;
};

// One image file of the resource folder and where it goes.
struct AssetFile {
  const char* path;  // relative to the resource folder
  std::optional<platform::CapInsets> caps;
  ImageRef AppAssets::*slot;
};
// The image files in loading order, group icons and scenes apart.
const std::vector<AssetFile>& asset_files();
// File stems of the group icons: "clan", then slots 1 to 12.
const std::array<const char*, 13>& group_icon_names();
// The chat background scenes: display name and file name.
const std::array<std::pair<const char*, const char*>, 8>& background_scenes();

// Where to look for a folder: the environment variable's value when the
// variable exists, the executable's path, and the development folder.
struct SearchPaths {
  std::optional<std::string> env_value;
  std::filesystem::path executable;
  std::optional<std::filesystem::path> development;
};

// The candidates in order: the variable's value unchanged; the executable's
// own path and its next five ancestors, each joined with `suffix`; the
// development folder joined with `suffix`.
// Example: executable /opt/v/bin/valtrice and suffix "Resources" give
// /opt/v/bin/valtrice/Resources, /opt/v/bin/Resources, /opt/v/Resources, ...
std::vector<std::filesystem::path> folder_candidates(const SearchPaths& paths, const std::filesystem::path& suffix);
// The first candidate that is a directory.
std::optional<std::filesystem::path> find_folder(const SearchPaths& paths, const std::filesystem::path& suffix);

// The paths as this process sees them: `variable` from the environment (set
// with any value, even empty), this executable, the build tree's folder.
SearchPaths search_paths_from_environment(const char* variable);

// Loads every image from the resource folder (ZA2_ZAZE_ASSETS, then beside
// the executable); never fails. Main thread only.
AppAssets load_assets(const SearchPaths& paths);
AppAssets load_assets();

inline constexpr int kAtlasCount = 17;
inline constexpr int kTilesPerAtlas = 36;
inline constexpr double kTilePoints = 152;

// The portrait atlases and the tiles cut from them that are still shown.
// An atlas is decoded only to cut a tile, and only the latest atlas cut
// from stays decoded: seventeen decoded atlases would hold 55 MB.
struct Portraits {
  std::array<ImageRef, kAtlasCount> atlases;
  std::map<std::pair<std::uint16_t, std::uint16_t>, ImageRef> tiles;
  std::optional<std::uint16_t> decoded_atlas;
};

// Tiles kept in the cache before those no view holds any longer are
// dropped.
inline constexpr std::size_t kKeptTiles = 64;

// Loads atlas-00.png to atlas-16.png from the atlas folder
// (ZA2_ZAZE_PORTRAIT_ATLASES, then "Resources/images/portrait-atlases"
// beside the executable); never fails.
Portraits load_portrait_atlases(const SearchPaths& paths);
Portraits load_portrait_atlases();

// Where tile `tile` lies in its atlas, in points with the origin at the
// atlas's bottom left. Example: tile 0 is (0, 760, 152, 152), tile 35 is
// (760, 0, 152, 152).
platform::Rect tile_source_rect(std::uint16_t tile);

// Draws the source rectangle (points, bottom-left origin) of an atlas into
// the destination rectangle, replacing what is there, at full opacity.
std::function<bool(QPainter&, const QRectF&)> draw_portrait_tile_block(ImageRef atlas, platform::Rect source);

// The portrait for an (atlas, tile) reference, cut once and then shared
// while anything shows it (main thread, with the portraits borrowed
// exclusively); none for atlas 17 or more, an empty atlas slot or tile 36
// or more. Past kKeptTiles cached tiles, those only the cache holds go.
ImageRef cached_image(Portraits& portraits, std::uint16_t atlas, std::uint16_t tile);
// The portrait a reference names when its tile exists, else `fallback`.
ImageRef portrait_or(Portraits& portraits, const std::optional<chat::ImageTableEntry>& reference, ImageRef fallback);

// The status icon of a presence state: Available, Away, Busy and In Game
// their own, Offline and unknown presence the offline icon.
ImageRef presence_icon(const AppAssets& assets, chat::PresenceState state);

}  // namespace app::desktop
