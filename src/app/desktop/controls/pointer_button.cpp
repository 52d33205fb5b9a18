/*
 * Turns a platform button's pointer callbacks into the look of a clickable control. The callbacks
 * keep hovered_ and pressed_, from which apply_colors paints the plate, while hover_allowed
 * decides with the window's actions object whether the button may light up at all. unhover clears
 * both flags along with the glow, and runs on a leave, on disabling and whenever hovering turns
 * out not to be allowed.
 */
#include "app/desktop/controls/pointer_button.hpp"

#include "app/desktop/model/fatal.hpp"

namespace app::desktop {

using platform::Color;

PointerButton::PointerButton(const QString& title, WindowActions* window, Trigger trigger)
    : platform::Button(title), target_(window) {
  // target_ clears itself when the actions object is destroyed, so a click after that triggers
  // nothing.
  set_on_action([this, trigger = std::move(trigger)](platform::Button&) {
    if (target_ && trigger) trigger(this);
  });
  setMouseTracking(true);
}

void PointerButton::set_selection(platform::View* selection) {
  if (selection_) fatal("person list selection is initialized once");
  selection_ = selection;
}

void PointerButton::set_plate(platform::Box* plate) {
  if (plate_) fatal("plate is initialized once");
  plate_ = plate;
  apply_colors();
}

void PointerButton::set_glow_color(Color color) {
  if (glow_color_) fatal("person list glow is initialized once");
  glow_color_ = color;
}

void PointerButton::apply_colors() {
  if (!plate_) return;
  Color fill{0.063, 0.102, 0.165, 1};
  Color border{0.173, 0.259, 0.365, 1};
  if (pressed_) {
    fill = {0.114, 0.227, 0.361, 1};
    border = {0.306, 0.561, 0.784, 1};
  } else if (hovered_) {
    fill = {0.086, 0.153, 0.243, 1};
    border = {0.243, 0.431, 0.62, 1};
  }
  plate_->set_fill(fill);
  plate_->set_border_color(border);
}

void PointerButton::unhover() {
  set_highlighted(false);
  set_shadow(std::nullopt);
  // A selected button keeps its selection view showing; for the others only hovering had shown it.
  if (selection_ && !selected) selection_->set_hidden(true);
  hovered_ = false;
  pressed_ = false;
  apply_colors();
}

void PointerButton::reset_cursor_rects() {
  setCursor(hover_allowed(this, target_.data()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PointerButton::cursor_update() {
  if (hover_allowed(this, target_.data())) {
    setCursor(Qt::PointingHandCursor);
  } else {
    // The button may have been lit before hovering stopped being allowed, so changing the cursor
    // alone would leave it glowing.
    unhover();
    setCursor(Qt::ArrowCursor);
  }
}

void PointerButton::mouse_entered() {
  if (!is_enabled() || !hover_allowed(this, target_.data())) {
    unhover();
    setCursor(Qt::ArrowCursor);
    return;
  }
  setCursor(Qt::PointingHandCursor);
  set_highlighted(true);
  if (selection_) selection_->set_hidden(false);
  hovered_ = true;
  apply_colors();
  set_shadow(platform::Shadow{glow_color_.value_or(Color{0.02, 0.62, 1.0, 0.86}), 8, {0, 0}});
}

void PointerButton::mouse_exited() { unhover(); }

void PointerButton::mouse_down_began() {
  pressed_ = true;
  apply_colors();
}

void PointerButton::mouse_down_ended(bool released_inside) {
  pressed_ = false;
  // The action may have opened a panel over the button: the pointer then
  // rests on the panel, and a light left on here would still show when the
  // panel closes, with no leave to put it out.
  if (!hover_allowed(this, target_.data())) return unhover();
  apply_colors();
  // A release outside, or an action that disabled the button, brings no highlight back.
  if (is_enabled() && released_inside) set_highlighted(true);
}

void PointerButton::set_enabled(bool on) {
  platform::Button::set_enabled(on);
  if (!on) unhover();
}

WindowActions* PointerButton::target() const { return target_.data(); }

void unhover_buttons(platform::View* root) {
  if (!root) return;
  // The walk goes on below a button too, so one nested inside another is also put out.
  if (auto* button = dynamic_cast<PointerButton*>(root)) button->unhover();
  for (platform::View* child : root->subviews()) unhover_buttons(child);
}

}  // namespace app::desktop
