#pragma once

#include <optional>

#include "app/platform/image.hpp"
#include "app/platform/view.hpp"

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
  ImageScaling scaling() const { return scaling_; }
  void set_scaling(ImageScaling s) { scaling_ = s, update(); }
  // A template image is drawn in this colour.
  void set_tint(std::optional<Color> c) { tint_ = c, update(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ImageRef image_;
  ImageScaling scaling_ = ImageScaling::ProportionallyDown;
  std::optional<Color> tint_;
};

// Draws `image` into `target` the way an image view or a button does.
void draw_image(QPainter& painter, const Image& image, const QRectF& target, ImageScaling scaling,
                std::optional<Color> tint = std::nullopt);

}  // namespace app::platform
