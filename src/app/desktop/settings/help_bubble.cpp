/*
 * Places and builds the settings help bubble, and provides the button that asks for one. A
 * HoverButton reports pointer entry and exit to its HelpTips, which can build a bubble, rest it at
 * help_bubble_origin and slide it in from help_bubble_entry_frame. Frames here have y growing
 * upward.
 */
#include "app/desktop/settings/help_bubble.hpp"

#include <algorithm>
#include <utility>

#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/controls/tooltip_background.hpp"
#include "app/desktop/settings/chat_toggles.hpp"
#include "app/platform/animation.hpp"

namespace app::desktop {

using platform::Color;
using platform::Rect;
using platform::View;

platform::Point help_bubble_origin(int key, Rect b, platform::Size m) {
  double x = 0;
  if (chat_toggle_with_tip(key)) {
    x = m.width - kBubbleWidth - 22;
  } else {
    // A button at x 400, 150 wide, in a 944 wide modal gives 560; 560 + 380 passes 930, so the
    // bubble flips to 400 - 390 = 10, which the clamp then moves to 14.
    x = b.x + b.width + 10;
    if (x + kBubbleWidth > m.width - 14) x = b.x - kBubbleWidth - 10;
  }
  // std::clamp needs its low bound not above its high one, so the modal must measure at least 408
  // by 138.
  x = std::clamp(x, 14.0, m.width - kBubbleWidth - 14);
  const double y = std::clamp(b.y + b.height / 2 - kBubbleHeight / 2, 22.0, m.height - kBubbleHeight - 22);
  return {x, y};
}

platform::Rect help_bubble_entry_frame(Rect placed, Rect button) {
  // The bubble starts nearer its control and slides away from it: resting at x 542 for a button at
  // x 40, it starts at 534.
  const double dx = button.x > placed.x ? 8 : -8;
  return {placed.x + dx, placed.y - 3, placed.width, placed.height};
}

platform::View* make_help_bubble(const QString& title, const QString& body, ImageRef fill) {
  auto* bubble = new View({0, 0, kBubbleWidth, kBubbleHeight});
  make_tooltip_background(bubble, std::move(fill), kBubbleWidth, kBubbleHeight);
  const QFont title_font = platform::font(platform::FontName::RavovureDarive, 14);
  const QFont body_font = platform::font(platform::FontName::RavovureDarive, 12);
  StaticLabel* title_label = make_label(title, {18, 57, 344, 22}, 14, false, {0.84, 0.88, 0.94, 1});
  title_label->set_label_font(title_font);
  StaticLabel* body_label = make_label(body, {18, 20, 344, 28}, 12, false, {0.52, 0.82, 1.0, 1});
  body_label->set_label_font(body_font);
  // A bubble is itself the help: its texts fit whole rather than be cut.
  title_label->set_shrinks_to_fit(true);
  body_label->set_shrinks_to_fit(true);
  bubble->add_subview(title_label);
  bubble->add_subview(body_label);
  return bubble;
}

HoverButton::HoverButton(Rect frame, WindowActions* target, HelpTips* tips, int key, Trigger trigger)
    : platform::Button(QString(), frame), target_(target), tips_(tips), key_(key) {
  set_bordered(false);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  set_on_action([this, trigger = std::move(trigger)](platform::Button&) {
    if (target_ && trigger) trigger(this);
  });
}

void HoverButton::reset_cursor_rects() {
  setCursor(hover_allowed(this, target_.data()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void HoverButton::cursor_update() { reset_cursor_rects(); }

void HoverButton::mouse_entered() {
  if (!hover_allowed(this, target_.data())) {
    setCursor(Qt::ArrowCursor);
    return;
  }
  setCursor(Qt::PointingHandCursor);
  // tips_ is a plain pointer guarded only by target_, so the object behind it must live as long as
  // the window does.
  if (target_ && tips_) tips_->help_tip_hovered(key_, this, true);
}

// An exit is reported even when hover_allowed refused the entry, so the receiver must accept an
// exit that no entry came before.
void HoverButton::mouse_exited() {
  if (target_ && tips_) tips_->help_tip_hovered(key_, this, false);
}

WindowActions* HoverButton::target() const { return target_.data(); }

}  // namespace app::desktop
