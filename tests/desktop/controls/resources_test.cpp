/*
 * Exercises the search for resource folders, the loading of images from them and the cutting of
 * portrait tiles out of atlas sheets. The fixture builds a small installed tree in a temporary
 * folder, and its tests add the files they need, then hand the loaders a SearchPaths of variable,
 * executable and development folder. The last two tests read the generated images instead. An
 * image knows its size before its pixels are decoded, and pixels() is what decodes it, so
 * decoded() has to be checked before pixels() is called.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "app/desktop/controls/resources.hpp"
#include "app/platform/image.hpp"
#include "test_app.hpp"
#include "test_images.hpp"

namespace {

using namespace app::desktop;
namespace fs = std::filesystem;

// Creates the parent folders first, so a test can name a deep path in an empty tree. The format is
// fixed to PNG and does not follow the suffix. A failed ASSERT here returns from this helper only:
// the calling test carries on and fails again where it misses the file.
void write_png(const fs::path& path, int w, int h, QColor color = Qt::red) {
  fs::create_directories(path.parent_path());
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(color);
  ASSERT_TRUE(img.save(QString::fromStdString(path.string()), "PNG")) << path;
}

// Gives each test a tree of its own: dir_ is created with the fixture and deletes the folder again
// when the fixture goes, so files left by one test cannot satisfy the search of another.
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_test::app();
    ASSERT_TRUE(dir_.isValid());
    root_ = fs::path(dir_.path().toStdString());
    // An installed layout: <root>/app/bin/valtrice and <root>/app/Resources.
    fs::create_directories(root_ / "app/bin");
    exe_ = root_ / "app/bin/valtrice";
    // The temporary stream closes at the end of the statement and leaves an empty file behind.
    // Nothing runs it; the search only needs a path to start from.
    std::ofstream(exe_) << "";
  }
  QTemporaryDir dir_;
  // Both paths are set in SetUp, once dir_ is known to be valid.
  fs::path root_;
  fs::path exe_;
};

// The variable's value is used as it stands, without the folder name added. Then come the
// executable's own path and its parents, six levels at most: /a/b/c/Res is the last one, and
// /a/b/Res is not tried. The development folder closes the list.
TEST_F(ResourcesTest, CandidatesInOrder) {
  SearchPaths paths{"/env/value", "/a/b/c/d/e/f/g/exe", fs::path("/dev")};
  const std::vector<fs::path> expected = {
      "/env/value",     "/a/b/c/d/e/f/g/exe/Res", "/a/b/c/d/e/f/g/Res", "/a/b/c/d/e/f/Res",
      "/a/b/c/d/e/Res", "/a/b/c/d/Res",           "/a/b/c/Res",         "/dev/Res"};
  EXPECT_EQ(folder_candidates(paths, "Res"), expected);
  // The walk ends at the root. The parent of "/" is "/" again, so a walk that only counted levels
  // would list /Res several times.
  SearchPaths short_path{std::nullopt, "/x/exe", std::nullopt};
  const std::vector<fs::path> fewer = {"/x/exe/Res", "/x/Res", "/Res"};
  EXPECT_EQ(folder_candidates(short_path, "Res"), fewer);
}

// A candidate counts only if it is an existing directory. From root_/app/bin/valtrice the third
// level tried is root_/app/Resources, which is where each row with an unusable variable must end
// up.
TEST_F(ResourcesTest, SearchOrderSkipsFilesAndMissingFolders) {
  fs::create_directories(root_ / "app/Resources/images");
  fs::create_directories(root_ / "dev/Resources");
  std::ofstream(root_ / "a-file") << "x";
  struct Case {
    const char* what;
    std::optional<std::string> env;
    std::optional<fs::path> dev;
    fs::path expected;
  };
  const Case cases[] = {
      {"variable names a folder", (root_ / "dev/Resources").string(), std::nullopt, root_ / "dev/Resources"},
      {"variable names a file", (root_ / "a-file").string(), std::nullopt, root_ / "app/Resources"},
      {"variable names nothing", (root_ / "missing").string(), std::nullopt, root_ / "app/Resources"},
      {"variable set but empty", std::string(), std::nullopt, root_ / "app/Resources"},
  };
  for (const Case& c : cases) {
    const auto found = find_folder({c.env, exe_, c.dev}, "Resources");
    ASSERT_TRUE(found) << c.what;
    EXPECT_EQ(*found, c.expected) << c.what;
  }
  // Nothing beside the executable: the development folder is last.
  fs::remove_all(root_ / "app/Resources");
  // dev/Resources lies beside the way up from exe_, not on it, so only the development entry can
  // lead there.
  EXPECT_EQ(find_folder({std::nullopt, exe_, root_ / "dev"}, "Resources"), root_ / "dev/Resources");
  EXPECT_EQ(find_folder({std::nullopt, exe_, std::nullopt}, "Resources"), std::nullopt);
}

// The suffix names the format to read first; a picture under another
// suffix still loads, and a file that is no picture loads as nothing.
TEST_F(ResourcesTest, ImagesLoadByTheirSuffixOrTheirContent) {
  write_png(root_ / "named.png", 30, 20);
  // PNG bytes under a .jpg suffix: the first format tried is the wrong one, and the content has to
  // decide.
  write_png(root_ / "misnamed.jpg", 12, 8);
  std::ofstream(root_ / "text.png") << "not a picture";
  const auto named = app::platform::load_image((root_ / "named.png").string());
  ASSERT_TRUE(named);
  EXPECT_EQ(named->size(), QSize(30, 20));
  EXPECT_FALSE(named->decoded());
  const auto misnamed = app::platform::load_image((root_ / "misnamed.jpg").string());
  ASSERT_TRUE(misnamed);
  // Reads the pixels and not just the size, so the whole picture must decode despite its suffix.
  EXPECT_EQ(misnamed->pixels().size(), QSize(12, 8));
  EXPECT_FALSE(app::platform::load_image((root_ / "text.png").string()));
}

TEST_F(ResourcesTest, MissingFolderGivesEmptyAssets) {
  const AppAssets assets = load_assets({std::nullopt, exe_, std::nullopt});
  EXPECT_FALSE(assets.button_idle);
  EXPECT_FALSE(assets.clan_icon);
  for (const auto& icon : assets.group_icons) EXPECT_FALSE(icon);
  EXPECT_TRUE(assets.chat_backgrounds.empty());
  Portraits portraits = load_portrait_atlases({std::nullopt, exe_, std::nullopt});
  // The first and the last tile of an atlas: both ends of the valid range must give an empty
  // reference when no atlas was loaded.
  for (std::uint16_t tile : {0, 35}) EXPECT_FALSE(cached_image(portraits, 0, tile));
}

TEST_F(ResourcesTest, LoadsCapsGroupIconsAndCompactsBackgrounds) {
  const fs::path res = root_ / "app/Resources";
  write_png(res / "images/nine-patch/controls/button-idle.png", 64, 64);
  write_png(res / "images/icons/friends.png", 8, 8);
  write_png(res / "images/groups/clan.png", 8, 8);
  write_png(res / "images/groups/igr.png", 8, 8);
  write_png(res / "images/backgrounds/aiur-dusk.png", 4, 4);
  write_png(res / "images/backgrounds/last-stand.png", 4, 4);
  const AppAssets assets = load_assets({std::nullopt, exe_, std::nullopt});
  ASSERT_TRUE(assets.button_idle);
  // Caps come with the controls that stretch; a plain icon such as friends is loaded without them.
  EXPECT_EQ(assets.button_idle->caps, (app::platform::CapInsets{18, 18, 18, 18}));
  ASSERT_TRUE(assets.friends);
  EXPECT_FALSE(assets.friends->caps);
  EXPECT_FALSE(assets.button_active);
  EXPECT_TRUE(assets.clan_icon);
  // Group icons keep their slot when others are missing: igr sits at 12 while 0 and 1 stay empty.
  // Backgrounds close up instead, so their index depends on which files exist.
  EXPECT_FALSE(assets.group_icons[0]);
  EXPECT_TRUE(assets.group_icons[12]);
  EXPECT_FALSE(assets.group_icons[1]);
  ASSERT_EQ(assets.chat_backgrounds.size(), 2u);
  EXPECT_EQ(assets.chat_backgrounds[0].first, "Aiur Dusk");
  EXPECT_EQ(assets.chat_backgrounds[1].first, "Last Stand");  // a saved index 1 selects it
}

TEST_F(ResourcesTest, PortraitTiles) {
  const fs::path atlases = root_ / "app/Resources/images/portrait-atlases";
  // Atlas 3: every tile a different colour, so the cut can be checked.
  fs::create_directories(atlases);
  QImage sheet(912, 912, QImage::Format_ARGB32);
  // Tiles run row by row, six to a row: tile 7 is column 1, row 1, starts at pixel (152, 152) and
  // is filled with (49, 206, 9). The largest value, 35 * 7 = 245, still fits a colour channel.
  for (int t = 0; t < 36; ++t)
    for (int y = 0; y < 152; ++y)
      for (int x = 0; x < 152; ++x) sheet.setPixel((t % 6) * 152 + x, (t / 6) * 152 + y, qRgb(t * 7, 255 - t * 7, 9));
  ASSERT_TRUE(sheet.save(QString::fromStdString((atlases / "atlas-03.png").string())));
  Portraits portraits = load_portrait_atlases({std::nullopt, exe_, std::nullopt});
  EXPECT_TRUE(portraits.atlases[3]);
  EXPECT_FALSE(portraits.atlases[0]);

  // The source rectangle counts y from the bottom of the sheet, unlike the QImage above. Tile 0,
  // at the top left, therefore has y = 912 - 152 = 760, and tile 35, at the bottom right, has y =
  // 0.
  EXPECT_EQ(tile_source_rect(0), (app::platform::Rect{0, 760, 152, 152}));
  EXPECT_EQ(tile_source_rect(35), (app::platform::Rect{760, 0, 152, 152}));
  for (std::uint16_t t : {0, 7, 35}) {
    const ImageRef tile = cached_image(portraits, 3, t);
    ASSERT_TRUE(tile) << t;
    EXPECT_EQ(tile->pixels().size(), QSize(152, 152));
    EXPECT_EQ(tile->pixels().pixel(76, 76), qRgb(t * 7, 255 - t * 7, 9)) << "tile " << t << " is cut from its own cell";
  }
  EXPECT_EQ(cached_image(portraits, 3, 7), cached_image(portraits, 3, 7));  // the same object
  // Tile 36 is one past the end of a 6 by 6 sheet, and no file was written for atlases 17 and 0.
  // All three must give an empty reference.
  EXPECT_FALSE(cached_image(portraits, 3, 36));
  EXPECT_FALSE(cached_image(portraits, 17, 0));
  EXPECT_FALSE(cached_image(portraits, 0, 0));
}

TEST_F(ResourcesTest, PortraitAtlasesDecodeOneAtATimeAndUnshownTilesGo) {
  const fs::path atlases = root_ / "app/Resources/images/portrait-atlases";
  fs::create_directories(atlases);
  QImage sheet(912, 912, QImage::Format_RGB32);
  for (int i : {3, 4}) {
    // Red 30 for atlas 3 and red 40 for atlas 4, so a pixel tells which sheet a tile was cut from.
    sheet.fill(QColor(10 * i, 0, 0));
    ASSERT_TRUE(sheet.save(QString::fromStdString((atlases / fmt::format("atlas-{:02}.png", i)).string())));
  }
  Portraits portraits = load_portrait_atlases({std::nullopt, exe_, std::nullopt});
  ASSERT_TRUE(portraits.atlases[3] && portraits.atlases[4]);
  EXPECT_FALSE(portraits.atlases[3]->decoded());

  // This reference is held to the end of the test, which is what marks the tile as shown. The
  // loops below let go of theirs at once, so those tiles may be dropped.
  const ImageRef shown = cached_image(portraits, 3, 0);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pixels().pixel(10, 10), QColor(30, 0, 0).rgb());
  EXPECT_TRUE(portraits.atlases[3]->decoded());
  for (std::uint16_t t = 1; t < 36; ++t) ASSERT_TRUE(cached_image(portraits, 3, t));
  for (std::uint16_t t = 0; t < 36; ++t) ASSERT_TRUE(cached_image(portraits, 4, t));
  EXPECT_FALSE(portraits.atlases[3]->decoded()) << "only the latest atlas cut from stays decoded";
  EXPECT_TRUE(portraits.atlases[4]->decoded());
  EXPECT_LE(portraits.tiles.size(), kKeptTiles) << "tiles nobody shows are dropped";
  EXPECT_EQ(cached_image(portraits, 3, 0), shown) << "a shown tile stays the same object";
  // If tile 5 was dropped, atlas 3 has to be decoded a second time to cut it.
  EXPECT_EQ(cached_image(portraits, 3, 5)->pixels().pixel(10, 10), QColor(30, 0, 0).rgb()) << "cut again when needed";
}

// The generator and the loader agree on every file name.
TEST(GeneratedImages, EveryFileTheWindowLoadsExists) {
  desktop_test::app();
  const fs::path images(desktop_test::images_dir());
  // The variable must name the very folder a loader reads: the parent of images for the assets,
  // portrait-atlases itself for the atlases further down.
  const SearchPaths paths{images.parent_path().string(), "/nonexistent/exe", std::nullopt};
  const AppAssets assets = load_assets(paths);
  // slot is a pointer to a member of AppAssets, so an entry added to asset_files() is checked here
  // without a change to this test.
  for (const AssetFile& f : asset_files()) EXPECT_TRUE(assets.*f.slot) << f.path;
  EXPECT_TRUE(assets.clan_icon);
  for (size_t i = 1; i < assets.group_icons.size(); ++i) EXPECT_TRUE(assets.group_icons[i]) << i;
  EXPECT_EQ(assets.chat_backgrounds.size(), 8u);
  const Portraits portraits = load_portrait_atlases({(images / "portrait-atlases").string(), "/nonexistent/exe", {}});
  for (int i = 0; i < kAtlasCount; ++i) {
    ASSERT_TRUE(portraits.atlases[size_t(i)]) << i;
    EXPECT_EQ(portraits.atlases[size_t(i)]->size(), QSize(912, 912));
    EXPECT_FALSE(portraits.atlases[size_t(i)]->decoded()) << "atlases are decoded when a tile is first cut";
  }
  // Nine-patches are drawn at one pixel per point: their caps must fit.
  EXPECT_GT(assets.modal_frame->size().width(), 176 * 2);
  // Two caps of 18 take 36 columns, so 37 is the least width that leaves a middle to repeat.
  EXPECT_GT(assets.button_idle->size().width(), 18 * 2);
  EXPECT_FALSE(assets.modal_frame->decoded()) << "images are decoded when first drawn";
  EXPECT_EQ(assets.modal_frame->pixels().size(), assets.modal_frame->size());
}

// A button drawn wider than its image repeats the columns between its caps:
// they must be alike along each row, or the repeats show as blotches (the
// settings sidebar's chosen page, 190 points wide from a 64-pixel image).
TEST(GeneratedImages, ButtonMiddlesRepeatWithoutSeams) {
  desktop_test::app();
  const fs::path images(desktop_test::images_dir());
  for (const char* name :
       {"button-idle.png", "button-active.png", "warning-button-idle.png", "warning-button-active.png"}) {
    const QImage image(QString::fromStdString((images / "nine-patch/controls" / name).string()));
    ASSERT_FALSE(image.isNull()) << name;
    const int cap = 18;
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
      const QColor first = image.pixelColor(cap, y);
      for (int x = cap; x < image.width() - cap; ++x) {
        const QColor c = image.pixelColor(x, y);
        // Compares with the first middle column and not with the neighbour, so that a slow
        // gradient adds up: one step per column over the 28 middle columns of a 64-pixel image
        // gives 27, not 1. Rows may differ from each other.
        worst = std::max({worst, std::abs(c.red() - first.red()), std::abs(c.green() - first.green()),
                          std::abs(c.blue() - first.blue()), std::abs(c.alpha() - first.alpha())});
      }
    }
    EXPECT_LE(worst, 1) << name << ": the middle changes along a row";
  }
}

}  // namespace
