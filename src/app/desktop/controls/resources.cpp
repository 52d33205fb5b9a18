/*
 * Finds the resource folders on disk and loads the window's images from them. A search tries an
 * environment value, then the executable's path and the folders above it, then a development path,
 * and takes the first that exists. load_assets fills AppAssets from the tables here, and
 * load_portrait_atlases fills the portrait sheets. Single portraits are cut out later, on demand:
 * cached_image draws a tile from its sheet and keeps it in the Portraits it was given, which
 * carries the cache from call to call.
 */
#include "app/desktop/controls/resources.hpp"

#include <QCoreApplication>
#include <QPainter>

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#ifndef VALTRICE_DEV_RESOURCES
#define VALTRICE_DEV_RESOURCES ""
#endif

namespace app::desktop {
namespace {

namespace fs = std::filesystem;
using platform::CapInsets;

constexpr CapInsets kButtonCaps{18, 18, 18, 18};

// The error_code overload does not throw, so a path that cannot be examined counts as no folder
// and the search goes on.
bool is_folder(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

ImageRef load(const fs::path& folder, const fs::path& relative, std::optional<CapInsets> caps = {}) {
  return platform::load_image((folder / relative).string(), caps);
}

// Linux links /proc/self/exe to the running program. If the link cannot be read, Qt's answer is
// used, which needs an application object; with neither, the path is empty and the search gets no
// candidates from it.
fs::path executable_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec && QCoreApplication::instance()) exe = fs::path(QCoreApplication::applicationFilePath().toStdString());
  return exe;
}

}  // namespace

// Each row ties a file below the resource folder to its cap insets, if it has any, and to the
// AppAssets member it fills. A new image needs both a member and a row.
const std::vector<AssetFile>& asset_files() {
  // Loading order: the table up to the channel icon, the group icons, then
  // the rest of the table (group icons are loaded in between by load_assets).
  static const std::vector<AssetFile> files = {
      {"images/nine-patch/controls/button-active.png", kButtonCaps, &AppAssets::button_active},
      {"images/nine-patch/controls/button-idle.png", kButtonCaps, &AppAssets::button_idle},
      {"images/curated/controls/top-nav-background.png", {}, &AppAssets::top_nav_background},
      {"images/curated/controls/top-nav-divider.png", {}, &AppAssets::top_nav_divider},
      {"images/curated/controls/top-nav-hover.png", CapInsets{14, 14, 14, 14}, &AppAssets::top_nav_hover},
      {"images/curated/controls/top-nav-selected.png", {}, &AppAssets::top_nav_selected},
      {"images/curated/controls/top-nav-selected-line.png", {}, &AppAssets::top_nav_selected_line},
      {"images/curated/controls/top-nav-selected-line-glow.png", {}, &AppAssets::top_nav_selected_line_glow},
      {"images/nine-patch/controls/warning-button-active.png", kButtonCaps, &AppAssets::warning_button_active},
      {"images/nine-patch/controls/warning-button-idle.png", kButtonCaps, &AppAssets::warning_button_idle},
      {"images/icons/friends.png", {}, &AppAssets::friends},
      {"images/toast/toast-background.png", CapInsets{34, 34, 34, 34}, &AppAssets::toast_background},
      {"images/toast/toast-badge.png", {}, &AppAssets::toast_badge},
      {"images/icons/channel.png", {}, &AppAssets::channel},
      {"images/icons/account-placeholder.png", {}, &AppAssets::account_placeholder},
      {"images/icons/friend-placeholder.png", {}, &AppAssets::friend_placeholder},
      {"images/icons/status-available.png", {}, &AppAssets::status_available},
      {"images/icons/status-away.png", {}, &AppAssets::status_away},
      {"images/icons/status-busy.png", {}, &AppAssets::status_busy},
      {"images/icons/status-offline.png", {}, &AppAssets::status_offline},
      {"images/icons/status-in-game.png", {}, &AppAssets::status_in_game},
      {"images/settings/checkbox-mark.png", {}, &AppAssets::checkbox_mark},
      {"images/settings/tooltip-fill.png", CapInsets{6, 6, 6, 6}, &AppAssets::tooltip_fill},
      {"images/nine-patch/portraits/frame.png", {}, &AppAssets::frame},
      {"images/nine-patch/dialogs/modal-frame.png", CapInsets{22, 176, 22, 176}, &AppAssets::modal_frame},
      {"images/dialogs/modal-title-band.png", {}, &AppAssets::modal_title_band},
      {"images/dialogs/modal-hex.png", {}, &AppAssets::modal_hex},
      {"images/dialogs/modal-glow-left.png", {}, &AppAssets::modal_glow_left},
      {"images/dialogs/modal-glow-right.png", {}, &AppAssets::modal_glow_right},
      {"images/dialogs/modal-glow-top.png", {}, &AppAssets::modal_glow_top},
      {"images/dialogs/modal-glow-bottom.png", {}, &AppAssets::modal_glow_bottom},
      {"images/dialogs/warning-frame.png", {}, &AppAssets::warning_frame},
      {"images/dialogs/warning-glow-left.png", {}, &AppAssets::warning_glow_left},
      {"images/dialogs/warning-glow-right.png", {}, &AppAssets::warning_glow_right},
      {"images/dialogs/warning-hex-top.png", {}, &AppAssets::warning_hex_top},
      {"images/dialogs/warning-hex-bottom.png", {}, &AppAssets::warning_hex_bottom},
  };
  return files;
}

// The position is the slot number: entry 0 is loaded into clan_icon, and entries 1 to 12 into
// group_icons at the same index. Reordering the names would exchange the icons.
const std::array<const char*, 13>& group_icon_names() {
  static const std::array<const char*, 13> names = {
      "clan",   "community", "barcraft", "esports-teams",   "coaching", "company", "region",
      "school", "shoutcast", "other",    "esports-leagues", "arcade",   "igr"};
  return names;
}

// The first of each pair is the name stored with the loaded picture, the second its file in
// images/backgrounds.
const std::array<std::pair<const char*, const char*>, 8>& background_scenes() {
  static const std::array<std::pair<const char*, const char*>, 8> scenes = {{
      {"Deep Nebula", "deep-nebula.png"},
      {"Shakuras Nebula", "shakuras-nebula.png"},
      {"Aiur Dusk", "aiur-dusk.png"},
      {"Swarm Horizon", "swarm-horizon.png"},
      {"Frozen Moon", "frozen-moon.png"},
      {"Midnight Front", "midnight-front.png"},
      {"Solar Fury", "solar-fury.png"},
      {"Last Stand", "last-stand.png"},
  }};
  return scenes;
}

std::vector<fs::path> folder_candidates(const SearchPaths& paths, const fs::path& suffix) {
  std::vector<fs::path> out;
  // The variable names the wanted folder itself, so the suffix is not joined to it.
  if (paths.env_value) out.emplace_back(*paths.env_value);
  fs::path p = paths.executable;
  // The walk starts at the executable's own path and tries at most six levels. For
  // /opt/app/bin/chat and "Resources" it gives /opt/app/bin/chat/Resources,
  // /opt/app/bin/Resources, /opt/app/Resources, /opt/Resources and /Resources, then stops because
  // the root is its own parent.
  for (int i = 0; i < 6 && !p.empty(); ++i) {
    out.push_back(p / suffix);
    const fs::path parent = p.parent_path();
    if (parent == p) break;
    p = parent;
  }
  if (paths.development && !paths.development->empty()) out.push_back(*paths.development / suffix);
  return out;
}

// The order of the candidates is their priority. An environment value that names no folder is
// passed over, not reported.
std::optional<fs::path> find_folder(const SearchPaths& paths, const fs::path& suffix) {
  for (const fs::path& candidate : folder_candidates(paths, suffix))
    if (is_folder(candidate)) return candidate;
  return std::nullopt;
}

SearchPaths search_paths_from_environment(const char* variable) {
  SearchPaths paths;
  if (const char* value = std::getenv(variable)) paths.env_value = value;
  paths.executable = executable_path();
  // The build tree's folder stands in for a development checkout; its own
  // "Resources" is joined by the search like the others.
  const fs::path dev(VALTRICE_DEV_RESOURCES);
  // The last component comes off because folder_candidates adds the suffix again:
  // /src/app/Resources becomes /src/app here, and the portrait search then looks in
  // /src/app/Resources/images/portrait-atlases.
  if (!dev.empty()) paths.development = dev.parent_path();
  return paths;
}

AppAssets load_assets(const SearchPaths& paths) {
  AppAssets assets;
  const auto folder = find_folder(paths, "Resources");
  if (!folder) return assets;
  for (const AssetFile& file : asset_files()) {
    // slot is a pointer to member, so this one assignment serves every row of the table.
    assets.*file.slot = load(*folder, file.path, file.caps);
    if (file.slot == &AppAssets::channel) {
      const auto& names = group_icon_names();
      assets.clan_icon = load(*folder, fmt::format("images/groups/{}.png", names[0]));
      for (size_t slot = 1; slot < names.size(); ++slot)
        assets.group_icons[slot] = load(*folder, fmt::format("images/groups/{}.png", names[slot]));
    }
  }
  // A scene whose picture does not load is left out, so an index into chat_backgrounds need not
  // match one into background_scenes.
  for (const auto& [name, file] : background_scenes())
    if (ImageRef image = load(*folder / "images/backgrounds", file)) assets.chat_backgrounds.emplace_back(name, image);
  // The in-game icon takes the colour of the state it shows.
  if (assets.status_in_game) {
    // An ImageRef points to a const image, so the flag is set on a copy that then takes its place.
    auto tinted = std::make_shared<platform::Image>(*assets.status_in_game);
    tinted->template_image = true;
    assets.status_in_game = tinted;
  }
  return assets;
}

AppAssets load_assets() { return load_assets(search_paths_from_environment("ZA2_ZAZE_ASSETS")); }

Portraits load_portrait_atlases(const SearchPaths& paths) {
  Portraits portraits;
  const auto folder = find_folder(paths, "Resources/images/portrait-atlases");
  if (!folder) return portraits;
  // The number is padded to two digits: atlas 3 is atlas-03.png.
  for (int i = 0; i < kAtlasCount; ++i) portraits.atlases[size_t(i)] = load(*folder, fmt::format("atlas-{:02}.png", i));
  return portraits;
}

Portraits load_portrait_atlases() {
  return load_portrait_atlases(search_paths_from_environment("ZA2_ZAZE_PORTRAIT_ATLASES"));
}

// Tiles are numbered from the top left, six to a row, but y is measured from the bottom. Tile 8 is
// column 2 of row 1, so x is 2 and y is 5 - 1 = 4 tile sizes.
platform::Rect tile_source_rect(std::uint16_t tile) {
  return {(tile % 6) * kTilePoints, (5 - tile / 6) * kTilePoints, kTilePoints, kTilePoints};
}

// The returned function shares ownership of the atlas, so it may outlive the caller's reference.
// The atlas must not be null.
std::function<bool(QPainter&, const QRectF&)> draw_portrait_tile_block(ImageRef atlas, platform::Rect src) {
  return [atlas = std::move(atlas), src](QPainter& p, const QRectF& dest) {
    // The atlas is 6 tiles square whatever its pixel size, and Qt counts
    // rows from the top.
    const QImage& pixels = atlas->pixels();
    // Points become pixels here: a sheet 12 tile sizes wide gives a scale of 2. For tile 8, top is
    // 6 - 4 - 1 = 1 tile size, the second row from the top.
    const double scale = pixels.width() / (6 * kTilePoints);
    const double top = 6 * kTilePoints - src.y - src.height;
    const QRectF source(src.x * scale, top * scale, src.width * scale, src.height * scale);
    p.save();
    // Source mode replaces what is at the destination, alpha included, instead of blending with
    // it.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setOpacity(1);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(dest, pixels, source);
    p.restore();
    return true;
  };
}

// Returns null for an atlas or tile out of range or a sheet that is not there; such misses are not
// stored, so a later call looks again.
ImageRef cached_image(Portraits& portraits, std::uint16_t atlas, std::uint16_t tile) {
  const auto key = std::pair{atlas, tile};
  if (auto it = portraits.tiles.find(key); it != portraits.tiles.end()) return it->second;
  if (atlas >= kAtlasCount || tile >= kTilesPerAtlas) return nullptr;
  const ImageRef& sheet = portraits.atlases[atlas];
  if (!sheet) return nullptr;
  // One atlas at a time is recorded as decoded. Moving to another releases the earlier one's
  // pixels, which harms no cached tile, since each has an image of its own.
  if (portraits.decoded_atlas && *portraits.decoded_atlas != atlas) {
    if (const ImageRef& previous = portraits.atlases[*portraits.decoded_atlas]) previous->release_pixels();
  }
  portraits.decoded_atlas = atlas;
  QImage pixels(static_cast<int>(kTilePoints), static_cast<int>(kTilePoints), QImage::Format_ARGB32_Premultiplied);
  // A new QImage starts with undefined contents.
  pixels.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image it paints on is moved away.
    QPainter p(&pixels);
    draw_portrait_tile_block(sheet, tile_source_rect(tile))(p, QRectF(0, 0, kTilePoints, kTilePoints));
  }
  // A use count of 1 means that only the cache still holds the tile. Tiles in use elsewhere stay,
  // so the map can grow beyond kKeptTiles.
  if (portraits.tiles.size() >= kKeptTiles) {
    std::erase_if(portraits.tiles, [](const auto& entry) { return entry.second.use_count() == 1; });
  }
  auto image = std::make_shared<const platform::Image>(std::move(pixels));
  portraits.tiles.emplace(key, image);
  return image;
}

// The fallback serves both a missing reference and a tile that cannot be had.
ImageRef portrait_or(Portraits& portraits, const std::optional<chat::ImageTableEntry>& reference, ImageRef fallback) {
  ImageRef tile = reference ? cached_image(portraits, reference->table_id, reference->offset) : nullptr;
  return tile ? tile : fallback;
}

ImageRef presence_icon(const AppAssets& assets, chat::PresenceState state) {
  using enum chat::PresenceState;
  switch (state) {
    case Available: return assets.status_available;
    case Away: return assets.status_away;
    case Busy: return assets.status_busy;
    case InGame: return assets.status_in_game;
    // An unknown state shows the offline icon, as does any value the switch does not list.
    case Offline:
    case Unknown: break;
  }
  return assets.status_offline;
}

}  // namespace app::desktop
