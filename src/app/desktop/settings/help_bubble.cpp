#include "app/desktop/settings/help_bubble.hpp"

#include <algorithm>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/platform/animation.hpp"
#include "app/platform/cursor.hpp"

namespace app::desktop {

using platform::Color;
using platform::Rect;
using platform::View;

platform::Point help_bubble_origin(int key, Rect b, platform::Size m) {
  double x = 0;
  if (key == 2 || key == 3) {
    x = m.width - kBubbleWidth - 22;
  } else {
    x = b.x + b.width + 10;
    if (x + kBubbleWidth > m.width - 14) x = b.x - kBubbleWidth - 10;
  }
  x = std::clamp(x, 14.0, m.width - kBubbleWidth - 14);
  const double y = std::clamp(b.y + b.height / 2 - kBubbleHeight / 2, 22.0, m.height - kBubbleHeight - 22);
  return {x, y};
}

platform::Rect help_bubble_entry_frame(Rect placed, Rect button) {
  const double dx = button.x > placed.x ? 8 : -8;
  return {placed.x + dx, placed.y - 3, placed.width, placed.height};
}

void remove_help_bubble(AppDelegateState& s) {
  auto bubble = s.help_bubble.borrow_mut();
  if (View* b = bubble->data()) {
    b->remove_from_superview();
    b->deleteLater();
  }
  *bubble = nullptr;
  s.help_bubble_shown = false;
}

void make_tooltip_background(View* view, ImageRef image, double w, double h) {
  auto* outer = make_solid_box({0, 0, w, h});
  outer->set_fill({0.005, 0.025, 0.052, 0.99});
  outer->set_border_color({0.2, 0.66, 0.94, 1});
  outer->set_border_width(2);
  outer->set_corner_radius(1);
  view->add_subview(outer);
  if (image) {
    auto* fill = new platform::ImageView({3, 3, w - 6, h - 6}, image);
    fill->set_scaling(platform::ImageScaling::AxesIndependently);
    fill->set_alpha(0.82);
    view->add_subview(fill);
  }
  auto* inner = make_solid_box({4, 4, w - 8, h - 8});
  inner->set_fill(Color::clear());
  inner->set_border_color({0.08, 0.3, 0.46, 0.9});
  inner->set_border_width(1);
  inner->set_corner_radius(0);
  view->add_subview(inner);
}

HoverButton::HoverButton(Rect frame, AppDelegate* target, int key, Action action)
    : platform::Button(QString(), frame), target_(target), key_(key) {
  set_bordered(false);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  set_on_action([this, action](platform::Button&) {
    if (AppDelegate* d = target_.data()) d->perform(action, this);
  });
}

void HoverButton::reset_cursor_rects() {
  setCursor(hover_allowed(this, target_.data()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void HoverButton::cursor_update() { reset_cursor_rects(); }

void HoverButton::mouse_entered() {
  if (!hover_allowed(this, target_.data())) {
    setCursor(Qt::ArrowCursor);
    platform::set_cursor(Qt::ArrowCursor);
    return;
  }
  setCursor(Qt::PointingHandCursor);
  platform::set_cursor(Qt::PointingHandCursor);
  AppDelegate* d = target_.data();
  if (!d) return;
  d->style_background_tile(key_, true);
  AppDelegateState& s = d->state();
  const OverlayViews& settings = s.overlay(OverlayKind::Settings);
  if (!settings.overlay || settings.overlay->hidden()) return;

  QString title;
  QString body;
  if (key_ == 2) {
    title = QStringLiteral("Show Timestamps:");
    body = QStringLiteral("Displays the local receive time beside every transcript entry.");
  } else if (key_ == 3) {
    title = QStringLiteral("Join / Leave Notifications:");
    body = QStringLiteral("Shows when members enter or leave the active channel.");
  } else if (key_ >= 10 && std::size_t(key_ - 10) < s.assets.chat_backgrounds.size()) {
    title = QString::fromStdString(s.assets.chat_backgrounds[std::size_t(key_ - 10)].first);
    body = QStringLiteral("Use this scene beneath chat messages.");
  } else {
    return;
  }
  if (s.help_bubble_shown && s.help_bubble_key == key_ && *s.help_bubble.borrow()) return;
  remove_help_bubble(s);
  View* modal = settings.modal.get();
  if (!modal) return;

  auto* bubble = new View({0, 0, kBubbleWidth, kBubbleHeight});
  make_tooltip_background(bubble, s.assets.tooltip_fill, kBubbleWidth, kBubbleHeight);
  const QFont title_font = platform::font(platform::FontName::RavovureDarive, 14);
  const QFont body_font = platform::font(platform::FontName::RavovureDarive, 12);
  StaticLabel* title_label = make_label(title, {18, 57, 344, 22}, 14, false, {0.84, 0.88, 0.94, 1});
  title_label->set_label_font(title_font);
  StaticLabel* body_label = make_label(body, {18, 20, 344, 28}, 12, false, {0.52, 0.82, 1.0, 1});
  body_label->set_label_font(body_font);
  bubble->add_subview(title_label);
  bubble->add_subview(body_label);

  const Rect b = convert_to(bounds(), modal);
  const platform::Point origin = help_bubble_origin(key_, b, modal->frame().size());
  bubble->set_frame({origin.x, origin.y, kBubbleWidth, kBubbleHeight});
  modal->add_subview(bubble);
  s.help_bubble_shown = true;
  s.help_bubble_key = key_;
  *s.help_bubble.borrow_mut() = bubble;

  const Rect f = bubble->frame();
  bubble->set_frame(help_bubble_entry_frame(f, b));
  bubble->set_alpha(0.12);
  platform::animate_frame(bubble, f, 0.14);
  platform::animate_alpha(bubble, 1, 0.12);
}

void HoverButton::mouse_exited() {
  AppDelegate* d = target_.data();
  if (!d) return;
  d->style_background_tile(key_, false);
  AppDelegateState& s = d->state();
  if (!s.help_bubble_shown || s.help_bubble_key != key_) return;
  remove_help_bubble(s);
}

AppDelegate* HoverButton::target() const { return target_.data(); }

}  // namespace app::desktop
