#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>

// Drawing helpers of the stand-in image generator. Everything is drawn from
// fixed seeds, so two runs give the same pictures.
namespace images {

// A small deterministic generator (64-bit LCG); the standard distributions
// differ between libraries, this does not.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return std::uint32_t(state_ >> 33);
  }
  // Uniform in [0, 1).
  double unit() { return next() / 2147483648.0; }
  double range(double lo, double hi) { return lo + (hi - lo) * unit(); }

 private:
  std::uint64_t state_;
};

QColor rgb(double r, double g, double b, double a = 1);
QImage blank(int w, int h);

// Buttons and frames.
QImage button(QColor fill, QColor border, QColor glow, int size);
// A hairline frame with corner brackets; `bracket_depth` bounds how far the
// brackets run down the sides (a nine-patch keeps them inside its caps).
QImage panel_frame(int w, int h, QColor line, QColor bracket, int bracket_len, int bracket_depth = 1 << 20);
QImage band(int w, int h, QColor c, std::uint64_t seed);
QImage hex_lattice(int w, int h, QColor c, bool fade_down, std::uint64_t seed);
QImage edge_glow(int w, int h, QColor c, Qt::Edge from);
QImage radial_glow(int w, int h, QColor c, bool right_half);
QImage vertical_gradient(int w, int h, QColor top, QColor bottom, QColor rule);
QImage line(int w, int h, QColor c, bool soft);

// Icons.
QImage person_icon(int size, QColor body, QColor back, bool two);
QImage speech_icon(int size, QColor c);
QImage status_dot(int size, int kind);
QImage check_mark(int size, QColor c);
QImage portrait_frame(int size, QColor c);
QImage toast_badge(int w, int h);
QImage group_icon(int size, int index);

// Scenes and portraits.
QImage background(int w, int h, int scene);
QImage portrait_atlas(int atlas);

}  // namespace images
