// Draws every stand-in image the window loads, into the folder given as
// the only argument (the build tree's Resources/images).
#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "painters.hpp"

namespace {

using images::rgb;

// One image to produce: a path relative to the images folder, and a callable that paints it only
// when main reaches the entry. The folders in the path need not exist yet.
struct Output {
  std::string path;
  std::function<QImage()> draw;
};

// Builds the full list without painting anything, so main can draw, save and drop one image at a
// time. The callables run after this function has returned, which is why they capture the colours
// and loop counters by value; a captured reference would dangle.
std::vector<Output> outputs() {
  const QColor accent = rgb(0.2, 0.66, 0.94);
  const QColor glow = rgb(0.02, 0.62, 1.0);
  const QColor orange = rgb(1.0, 0.48, 0.06);
  const QColor text = rgb(0.84, 0.88, 0.94);
  std::vector<Output> out = {
      {"nine-patch/controls/button-idle.png",
       [=] { return images::button(rgb(0.063, 0.102, 0.165), rgb(0.173, 0.259, 0.365), Qt::transparent, 64); }},
      {"nine-patch/controls/button-active.png",
       [=] { return images::button(rgb(0.114, 0.227, 0.361), rgb(0.306, 0.561, 0.784), glow, 64); }},
      {"nine-patch/controls/warning-button-idle.png",
       [=] { return images::button(rgb(0.22, 0.1, 0.03), rgb(0.85, 0.42, 0.08), Qt::transparent, 64); }},
      {"nine-patch/controls/warning-button-active.png",
       [=] { return images::button(rgb(0.38, 0.17, 0.04), rgb(1.0, 0.6, 0.2), orange, 64); }},
      {"curated/controls/top-nav-background.png",
       [=] {
         // The last colour fills only the bottom row, which gives the bar a one-pixel lower rule.
         return images::vertical_gradient(64, 43, rgb(0.05, 0.08, 0.12), rgb(0.02, 0.035, 0.055),
                                          rgb(0.075, 0.245, 0.355));
       }},
      {"curated/controls/top-nav-divider.png", [=] { return images::line(2, 32, accent, true); }},
      {"curated/controls/top-nav-hover.png",
       [=] { return images::button(rgb(0.06, 0.16, 0.27, 0.6), rgb(0.2, 0.45, 0.66, 0.8), Qt::transparent, 36); }},
      {"curated/controls/top-nav-selected.png",
       [=] { return images::vertical_gradient(64, 35, rgb(0.0, 0.2, 0.4, 0.0), rgb(0.05, 0.35, 0.6, 0.55), accent); }},
      {"curated/controls/top-nav-selected-line.png", [=] { return images::line(64, 5, accent, false); }},
      {"curated/controls/top-nav-selected-line-glow.png", [=] { return images::line(64, 5, glow, true); }},
      {"icons/friends.png", [=] { return images::person_icon(56, rgb(0.52, 0.82, 1.0), Qt::transparent, true); }},
      {"icons/channel.png", [=] { return images::speech_icon(60, rgb(0.52, 0.82, 1.0)); }},
      {"icons/account-placeholder.png",
       [=] { return images::person_icon(88, rgb(0.36, 0.5, 0.62), rgb(0.04, 0.07, 0.1), false); }},
      {"icons/friend-placeholder.png",
       [=] { return images::person_icon(84, rgb(0.3, 0.52, 0.7), rgb(0.03, 0.06, 0.1), false); }},
      {"icons/status-available.png", [] { return images::status_dot(28, 0); }},
      {"icons/status-away.png", [] { return images::status_dot(28, 1); }},
      {"icons/status-busy.png", [] { return images::status_dot(28, 2); }},
      {"icons/status-offline.png", [] { return images::status_dot(28, 3); }},
      {"icons/status-in-game.png", [] { return images::status_dot(28, 4); }},
      {"toast/toast-background.png",
       [=] { return images::button(rgb(0.02, 0.05, 0.08), rgb(0.2, 0.55, 0.82), Qt::transparent, 96); }},
      {"toast/toast-badge.png", [] { return images::toast_badge(112, 116); }},
      {"settings/checkbox-mark.png", [=] { return images::check_mark(36, accent); }},
      {"settings/tooltip-fill.png",
       [=] {
         // A transparent rule leaves the bottom row as the gradient painted it, so this fill has
         // no line along its lower edge.
         return images::vertical_gradient(24, 24, rgb(0.05, 0.12, 0.2, 0.8), rgb(0.01, 0.04, 0.08, 0.8),
                                          Qt::transparent);
       }},
      {"nine-patch/portraits/frame.png", [=] { return images::portrait_frame(112, accent); }},
      {"nine-patch/dialogs/modal-frame.png",
       [=] { return images::panel_frame(400, 64, rgb(0.075, 0.245, 0.355), accent, 150, 16); }},
      {"dialogs/modal-title-band.png", [=] { return images::band(700, 112, rgb(0.05, 0.3, 0.55), 11); }},
      {"dialogs/modal-hex.png", [=] { return images::hex_lattice(700, 264, accent, true, 12); }},
      {"dialogs/modal-glow-left.png", [=] { return images::edge_glow(168, 436, glow, Qt::LeftEdge); }},
      {"dialogs/modal-glow-right.png", [=] { return images::edge_glow(168, 436, glow, Qt::RightEdge); }},
      {"dialogs/modal-glow-top.png", [=] { return images::edge_glow(436, 168, glow, Qt::TopEdge); }},
      {"dialogs/modal-glow-bottom.png", [=] { return images::edge_glow(436, 168, glow, Qt::BottomEdge); }},
      {"dialogs/warning-frame.png", [=] { return images::panel_frame(620, 310, rgb(0.5, 0.22, 0.04), orange, 120); }},
      {"dialogs/warning-glow-left.png", [=] { return images::radial_glow(310, 310, orange, false); }},
      {"dialogs/warning-glow-right.png", [=] { return images::radial_glow(310, 310, orange, true); }},
      {"dialogs/warning-hex-top.png", [=] { return images::hex_lattice(612, 145, orange, true, 13); }},
      {"dialogs/warning-hex-bottom.png", [=] { return images::hex_lattice(612, 145, orange, false, 14); }},
  };
  // The position in this table is the index handed to group_icon, which picks both the hue and the
  // pictogram by it. Reordering names here without moving the matching cases there would put the
  // wrong symbol under a name: "arcade" is entry 11 and has to meet case 11.
  const char* groups[] = {"clan",   "community", "barcraft", "esports-teams",   "coaching", "company", "region",
                          "school", "shoutcast", "other",    "esports-leagues", "arcade",   "igr"};
  // The bound has to equal the length of the table above, and group_icon divides the hue circle by
  // the same 13.
  for (int i = 0; i < 13; ++i)
    out.push_back({fmt::format("groups/{}.png", groups[i]), [i] { return images::group_icon(60, i); }});
  // Position carries meaning here too: background looks up its hue by it and adds a glowing disc
  // for scenes 4 and 6, here "frozen-moon" and "solar-fury".
  const char* scenes[] = {"deep-nebula", "shakuras-nebula", "aiur-dusk",  "swarm-horizon",
                          "frozen-moon", "midnight-front",  "solar-fury", "last-stand"};
  for (int i = 0; i < 8; ++i)
    out.push_back({fmt::format("backgrounds/{}.png", scenes[i]), [i] { return images::background(806, 624, i); }});
  // The number is padded to two digits, so index 3 becomes atlas-03.png, and portrait_atlas prints
  // the same padded number on its tiles.
  for (int i = 0; i < 17; ++i)
    out.push_back({fmt::format("portrait-atlases/atlas-{:02}.png", i), [i] { return images::portrait_atlas(i); }});
  (void)text;
  return out;
}

}  // namespace

// Exits with 2 for a wrong argument count, 1 at the first image that cannot be stored and 0 once
// the whole list is written. Files saved before a failure stay in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <images folder>\n", argv[0]);
    return 2;
  }
  // Has to exist before the drawing starts, because portrait_atlas paints text and Qt's font
  // handling depends on a QGuiApplication.
  QGuiApplication app(argc, argv);
  const QDir root(QString::fromLocal8Bit(argv[1]));
  for (const Output& o : outputs()) {
    const QString path = root.filePath(QString::fromStdString(o.path));
    // mkpath creates missing parents and also succeeds when the folder is already there, so
    // entries that share a folder need no special case.
    if (!QDir().mkpath(QFileInfo(path).path())) {
      std::fprintf(stderr, "cannot create the folder of %s\n", qPrintable(path));
      return 1;
    }
    if (!o.draw().save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
