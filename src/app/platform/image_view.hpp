#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

#include "app/platform/image.hpp"
#include "app/platform/view.hpp"

class QBuffer;
class QMovie;
class QPainter;

namespace app::platform {

enum class ImageScaling { ProportionallyDown = 0, AxesIndependently = 1, None = 2, ProportionallyUpOrDown = 3 };

// Shows one image, stretched by its nine-patch caps when it has them.
class ImageView : public View {
 public:
  explicit ImageView(Rect frame = {}, ImageRef image = nullptr);

  ~ImageView() override;

  const ImageRef& image() const { return image_; }
  void set_image(ImageRef image);
  // Plays an image of several frames (hidden views pause); a still image
  // is drawn as it is.
  bool animates() const { return animates_; }
  void set_animates(bool on);
  ImageScaling scaling() const { return scaling_; }
  void set_scaling(ImageScaling s) { scaling_ = s, update(); }
  // A template image is drawn in this colour.
  void set_tint(std::optional<Color> c) { tint_ = c, update(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void restart_movie();

  ImageRef image_;
  bool animates_ = false;
  QByteArray movie_bytes_;
  std::unique_ptr<QBuffer> movie_source_;
  std::unique_ptr<QMovie> movie_;
  ImageScaling scaling_ = ImageScaling::ProportionallyDown;
  std::optional<Color> tint_;
};

// Draws `image` into `target` the way an image view or a button does.
void draw_image(QPainter& painter, const Image& image, const QRectF& target, ImageScaling scaling,
                std::optional<Color> tint = std::nullopt);

}  // namespace app::platform
