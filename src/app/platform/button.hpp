#pragma once

#include <QFont>

#include <functional>
#include <optional>

#include "app/platform/attributed_text.hpp"
#include "app/platform/image.hpp"
#include "app/platform/image_view.hpp"
#include "app/platform/view.hpp"

namespace app::platform {

enum class ImagePosition { NoImage = 0, ImageOnly = 1, Overlaps = 6 };

// A push button drawn entirely by us: an image (the alternate one while
// highlighted), a title in the tint colour, no bezel, no focus ring. The
// action goes out when the mouse is released inside, as AppKit's tracking
// loop does.
class Button : public View {
 public:
  using Handler = std::function<void(Button&)>;

  explicit Button(const QString& title = {}, Rect frame = {});

  QString title() const { return title_; }
  void set_title(const QString& t) { title_ = t, update(); }
  QFont title_font() const { return font_; }
  void set_title_font(const QFont& f) { font_ = f, update(); }
  Color content_tint() const { return tint_; }
  void set_content_tint(Color c) { tint_ = c, update(); }
  TextAlignment alignment() const { return alignment_; }
  void set_alignment(TextAlignment a) { alignment_ = a, update(); }

  const ImageRef& image() const { return image_; }
  void set_image(ImageRef i) { image_ = std::move(i), update(); }
  const ImageRef& alternate_image() const { return alternate_; }
  void set_alternate_image(ImageRef i) { alternate_ = std::move(i), update(); }
  void set_image_scaling(ImageScaling s) { scaling_ = s, update(); }
  ImageScaling image_scaling() const { return scaling_; }
  void set_image_position(ImagePosition p) { position_ = p, update(); }
  void set_bordered(bool b) { bordered_ = b, update(); }

  bool is_enabled() const { return enabled_; }
  virtual void set_enabled(bool on);
  bool highlighted() const { return highlighted_; }
  void set_highlighted(bool on) { highlighted_ = on, update(); }

  void set_on_action(Handler h) { on_action_ = std::move(h); }
  // Sends the action as a click would.
  void send_action();

 protected:
  // Between press and release: the tracking loop. `released_inside` says
  // whether the release came over the button (and so sent the action).
  virtual void mouse_down_began() {}
  virtual void mouse_down_ended(bool /*released_inside*/) {}

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  QFont font_;
  Color tint_{0, 0, 0, 1};
  TextAlignment alignment_ = TextAlignment::Center;
  ImageRef image_;
  ImageRef alternate_;
  ImageScaling scaling_ = ImageScaling::ProportionallyDown;
  ImagePosition position_ = ImagePosition::Overlaps;
  bool bordered_ = true;
  bool enabled_ = true;
  bool highlighted_ = false;
  bool tracking_ = false;
  Handler on_action_;
};

}  // namespace app::platform
