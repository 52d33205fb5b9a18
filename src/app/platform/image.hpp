#pragma once

#include <QByteArray>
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

// A picture. One pixel is one point; a nine-patch stretches its middle by
// tiling and keeps its caps.
//
// A picture loaded from a file keeps the file's compressed bytes and decodes
// them the first time it is drawn: most of the window's pictures sit in
// panels nobody has opened yet, and a decoded picture costs its width times
// height times four bytes for as long as it is held.
class Image {
 public:
  Image() = default;
  // Pixels that are ready to draw.
  explicit Image(QImage pixels, std::optional<CapInsets> caps = std::nullopt)
      : caps(caps), pixels_(std::move(pixels)) {}

  // The compressed bytes of a picture of `size`, decoded on first use.
  static std::shared_ptr<Image> from_encoded(QByteArray encoded, QSize size, std::optional<CapInsets> caps);

  // The decoded pixels, decoding them first when they are not held; a null
  // image when the bytes no longer decode. Main thread only.
  const QImage& pixels() const;
  // The size in pixels, known without decoding.
  QSize size() const { return pixels_.isNull() ? size_ : pixels_.size(); }
  // Whether decoded pixels are held now.
  bool decoded() const { return !pixels_.isNull(); }
  // Gives the decoded pixels up while the compressed bytes stay, so the
  // next use decodes again; does nothing for a picture made from pixels.
  // Main thread only.
  void release_pixels() const;

  std::optional<CapInsets> caps;
  // Drawn in its tint colour only (a template image).
  bool template_image = false;

 private:
  QByteArray encoded_;
  QSize size_;
  mutable QImage pixels_;
};

// Images are shared: two views showing the same portrait hold the same
// object.
using ImageRef = std::shared_ptr<const Image>;

// Reads a PNG (or any format Qt reads) and keeps its compressed bytes; none
// when the path is missing, unreadable, not valid UTF-8 or not a picture.
ImageRef load_image(const std::string& path, std::optional<CapInsets> caps = std::nullopt);

}  // namespace app::platform
