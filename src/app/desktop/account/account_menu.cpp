// The account button in the window's top-right corner and the account menu
// that drops down from it.
#include <QChildEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/desktop/account/account_menu_controller.hpp"
#include "app/desktop/controls/palette.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/controls/resources.hpp"

namespace app::desktop {

using platform::Box;
using platform::Color;
using platform::Rect;
using platform::View;
namespace mask = platform::mask;

namespace {

// A container rounded at its top-right corner only, which clips what it
// holds to that corner and draws its border over it.
class CornerContainer : public View {
 public:
  // Painting and clipping share outline(), so the fill and the mask follow one shape.
  explicit CornerContainer(Rect frame) : View(frame) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(outline(rect()), Color{0.043, 0.07, 0.101, 1}.qt());
  }

  void resizeEvent(QResizeEvent* event) override {
    View::resizeEvent(event);
    // The mask clips child views as well as the fill. It is computed from the current size, so it
    // has to be rebuilt on a resize.
    setMask(QRegion(outline(rect()).toFillPolygon().toPolygon()));
    // The border is created at the first resize. Until then border_ is null, which childEvent()
    // checks, also while the Border itself is being added.
    if (!border_) {
      border_ = new Border(this);
      // The border covers the whole container and would otherwise take the clicks meant for the
      // button below it.
      border_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    border_->setGeometry(rect());
    border_->raise();
  }

  void childEvent(QChildEvent* event) override {
    View::childEvent(event);
    // A new child is stacked above its siblings, so the border has to be raised over it again.
    if (border_ && event->added()) border_->raise();
  }

 private:
  static constexpr double kRadius = 12;
  static constexpr double kBorder = 1.5;

  static QPainterPath outline(const QRectF& r) {
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - kRadius, r.top());
    // arcTo takes the circle's bounding square and angles counter-clockwise from three o'clock: 90
    // with a sweep of -90 runs from the top of the circle to its right side. With a width of 100,
    // the top edge ends at x 88 and the arc at (100, 12).
    path.arcTo(r.right() - 2 * kRadius, r.top(), 2 * kRadius, 2 * kRadius, 90, -90);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    return path;
  }

  // The border lies above the container's content, as a layer border does.
  class Border : public QWidget {
   public:
    using QWidget::QWidget;

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(Color{0.114, 0.392, 0.612, 1}.qt(), kBorder));
      // The pen is centred on the path, so the path is inset by half its width, 0.75; otherwise
      // the outer half of the stroke would fall outside the widget.
      p.drawPath(outline(QRectF(rect()).adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2)));
    }
  };
  Border* border_ = nullptr;
};

}  // namespace

void AccountMenuController::build_button(WindowActions& actions, View* chrome) {
  const AppAssets& assets = actions.assets();
  constexpr double kSide = 41.208333333333336;
  const Rect chrome_bounds = chrome->bounds();
  auto* container = new CornerContainer({chrome_bounds.width - kSide, chrome_bounds.height - kSide, kSide, kSide});
  container->set_autoresizing_mask(mask::top_right);
  chrome->add_subview(container);

  auto* frame_image = new platform::ImageView({0, 0, kSide, kSide}, assets.frame);
  frame_image->set_scaling(platform::ImageScaling::AxesIndependently);
  container->add_subview(frame_image);

  auto* button = new PointerButton(QString(), &actions, [this](View*) { toggle(); });
  // The 3-point inset on each side leaves 41.208 - 6 = 35.208 for the button, so the frame image
  // stays visible around it.
  button->set_frame({3, 3, 35.208333333333336, 35.208333333333336});
  button->set_bordered(false);
  button->set_image_position(platform::ImagePosition::ImageOnly);
  button->set_image_scaling(platform::ImageScaling::ProportionallyUpOrDown);
  button->setToolTip(QStringLiteral("Battle.net account"));
  button->set_image(assets.account_placeholder);
  container->add_subview(button);
  account_button.set(button);
}

}  // namespace app::desktop
