// The panels' glows as the window itself draws them (its own picture, not
// a grab made for the test), after the panel faded in: each glow whole
// where its frame puts it, and nothing of it anywhere else.
#include <gtest/gtest.h>

#include <QImage>
#include <QScreen>

#include <functional>
#include <string>
#include <vector>

#include "app/platform/image_view.hpp"
#include "chat_window.hpp"
#include "test_images.hpp"

namespace {

using namespace app::desktop;
using namespace chat_window_test;
using app::platform::ImageView;
using app::platform::Rect;
using app::platform::View;

constexpr int kLong = 3000;  // 30 s of 10 ms turns

struct Window : ChatWindow {
  Window() : ChatWindow(options()) { window()->show(); }
  static desktop_test::LaunchOptions options() {
    desktop_test::LaunchOptions o;
    o.resources = desktop_test::images_dir() + "/..";
    o.signed_in = true;
    return o;
  }
  // What the window drew, all of it drawn again first.
  QImage drawn() {
    window()->repaint();
    return window()->screen()->grabWindow(window()->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }
  QImage grabbed() { return window()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// A glow's image and its frame in the modal, as the panel's builder places it.
struct Glow {
  app::desktop::ImageRef image;
  Rect frame;
};

// The glows of a panel's modal of width w and height h: the warning's two
// inside it, or the four of the shared frame outside its edges.
std::vector<Glow> glows_of(OverlayKind kind, const AppAssets& a, double w, double h) {
  if (kind == OverlayKind::DisconnectWarning)
    return {{a.warning_glow_left, {0, 0, 310, 310}}, {a.warning_glow_right, {310, 0, 310, 310}}};
  const double sv = std::min(h, 436.0);
  const double sh = std::min(w, 436.0);
  return {{a.modal_glow_left, {-168, (h - sv) / 2, 168, sv}},
          {a.modal_glow_right, {w, (h - sv) / 2, 168, sv}},
          {a.modal_glow_top, {(w - sh) / 2, h, sh, 168}},
          {a.modal_glow_bottom, {(w - sh) / 2, -168, sh, 168}}};
}

// A rectangle of the modal (origin at its bottom left) in the window's
// pixels, a pixel larger on every side for the rounding of its edges.
QRect in_window(View* modal, const Rect& r) {
  const QPoint corner = modal->mapTo(modal->window(), QPoint(0, 0));
  const double top = modal->frame().height - r.y - r.height;
  return QRect(QPoint(int(std::floor(corner.x() + r.x)) - 1, int(std::floor(corner.y() + top)) - 1),
               QPoint(int(std::ceil(corner.x() + r.max_x())), int(std::ceil(corner.y() + top + r.height))));
}

void collect_glow_views(View* root, const std::vector<Glow>& glows, std::vector<ImageView*>& out) {
  if (!root) return;
  if (auto* v = dynamic_cast<ImageView*>(root))
    for (const Glow& g : glows)
      if (v->image() && v->image() == g.image) out.push_back(v);
  for (View* child : root->subviews()) collect_glow_views(child, glows, out);
}

// The pixels where two pictures differ by more than rounding.
std::vector<QPoint> differences(const QImage& a, const QImage& b) {
  std::vector<QPoint> out;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y)
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > 3 || std::abs(qGreen(p) - qGreen(q)) > 3 || std::abs(qBlue(p) - qBlue(q)) > 3)
        out.push_back({x, y});
    }
  return out;
}

std::string around(const std::vector<QPoint>& points) {
  QRect box;
  for (const QPoint& p : points) box |= QRect(p, QSize(1, 1));
  return QStringLiteral("%1 pixels within (%2, %3, %4 x %5)")
      .arg(points.size())
      .arg(box.x())
      .arg(box.y())
      .arg(box.width())
      .arg(box.height())
      .toStdString();
}

// The panels with glows, each opened as the user opens it: the warning of a
// lost connection (its two orange glows inside the panel), and the panels
// of the shared frame (four glows outside the edges), the connection
// overlay signed out among them.
TEST(OverlayGlow, EachGlowIsDrawnWholeWhereItsFramePutsItAndNowhereElse) {
  const struct {
    const char* name;
    OverlayKind kind;
    std::function<void(Window&)> open;
  } panels[] = {
      {"the warning of a lost connection", OverlayKind::DisconnectWarning,
       [](Window& w) {
         w.send(ClientEvent::Failure{"the connection closed"}, ClientEvent::Stage{ConnectionStage::Offline});
       }},
      {"signed out", OverlayKind::Connection, [](Window& w) { w.delegate->account_menu().sign_out(); }},
      {"the join dialog", OverlayKind::Join, [](Window& w) { w.delegate->join().begin_join(); }},
      {"settings", OverlayKind::Settings, [](Window& w) { w.delegate->settings().request_settings(); }},
      {"the update panel", OverlayKind::Update, [](Window& w) { w.delegate->update().show_software_update(); }},
  };
  for (const auto& panel : panels) {
    SCOPED_TRACE(panel.name);
    Window w;
    w.join(chat_samples::pub(1033), 0, {chat_samples::member(7, "Ann#22")});
    panel.open(w);
    View* modal = w.overlays().views(panel.kind).modal.get();
    ASSERT_TRUE(desktop_test::spin_until(
        [&] { return w.overlays().topmost() == w.overlays().views(panel.kind).overlay.get() && modal->alpha() == 1; },
        kLong));
    desktop_test::settle();
    // Drawn once as it fades in, then whole, as the opening draws it.
    modal->set_alpha(0.5);
    (void)w.drawn();
    modal->set_alpha(1);

    const std::vector<Glow> glows =
        glows_of(panel.kind, w.delegate->assets(), modal->frame().width, modal->frame().height);
    std::vector<ImageView*> views;
    collect_glow_views(modal, glows, views);
    collect_glow_views(modal->overflow_view(), glows, views);
    ASSERT_EQ(views.size(), glows.size()) << "every glow image loaded and shown";

    const QImage with_glows = w.drawn();
    const std::vector<QPoint> unlike_a_grab = differences(with_glows, w.grabbed());
    EXPECT_TRUE(unlike_a_grab.empty()) << "drawn as a fresh picture of the window shows it: differs in "
                                       << around(unlike_a_grab);

    for (ImageView* v : views) v->set_hidden(true);
    const std::vector<QPoint> changed = differences(with_glows, w.drawn());
    EXPECT_FALSE(changed.empty()) << "the glows show";
    std::vector<QPoint> astray;
    for (const QPoint& p : changed) {
      bool inside = false;
      for (const Glow& g : glows) inside = inside || in_window(modal, g.frame).contains(p);
      if (!inside) astray.push_back(p);
    }
    EXPECT_TRUE(astray.empty()) << "glow outside its frames: " << around(astray);
  }
}

}  // namespace
