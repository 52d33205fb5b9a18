#pragma once

#include <QImage>

#include <memory>
#include <optional>
#include <string>

namespace app::platform {

// Cap insets of a nine-patch, in points: top, left, bottom, right.
struct CapInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  friend bool operator==(const CapInsets&, const CapInsets&) = default;
};

// A loaded picture. One pixel is one point; a nine-patch stretches its
// middle by tiling and keeps its caps.
struct Image {
  QImage pixels;
  std::optional<CapInsets> caps;
  // Drawn in its tint colour only (a template image).
  bool template_image = false;
};

// Images are shared: two views showing the same portrait hold the same
// object.
using ImageRef = std::shared_ptr<const Image>;

// Loads a PNG (or any format Qt reads); none when the path is missing,
// unreadable or not valid UTF-8.
ImageRef load_image(const std::string& path, std::optional<CapInsets> caps = std::nullopt);

}  // namespace app::platform
