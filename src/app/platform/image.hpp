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
  // The encoded bytes of a picture of several frames (an animated GIF),
  // for an image view that animates; none for a still picture, whose
  // `pixels` are its first frame otherwise.
  std::shared_ptr<const QByteArray> frames;
};

// The most memory one decoded picture, or one frame of an animation, may
// take; decoders asked for more give up (a small file can claim a huge
// size).
inline constexpr int kImageAllocationLimitMegabytes = 64;

// Images are shared: two views showing the same portrait hold the same
// object.
using ImageRef = std::shared_ptr<const Image>;

// Loads a PNG (or any format Qt reads); none when the path is missing,
// unreadable or not valid UTF-8.
ImageRef load_image(const std::string& path, std::optional<CapInsets> caps = std::nullopt);

// Decodes bytes from outside (a downloaded preview) within the allocation
// limit; none when they are no picture or too large once decoded. Pictures
// of several frames keep their bytes for playing.
ImageRef image_from_data(const QByteArray& bytes);

}  // namespace app::platform
