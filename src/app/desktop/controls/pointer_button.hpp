#pragma once

#include <QPointer>

#include <optional>

#include "app/desktop/controls/window_actions.hpp"
#include "app/platform/box.hpp"
#include "app/platform/button.hpp"
#include "app/platform/label.hpp"

namespace app::desktop {

// Almost every clickable control: the pointing hand, a glow while hovered,
// an optional plate that follows hover and press, and none of that while a
// modal panel covers it. Main thread only.
class PointerButton : public platform::Button {
 public:
  // `window` answers the hover rule; `trigger` runs on a click.
  PointerButton(const QString& title, WindowActions* window, Trigger trigger);

  WindowActions* target() const;

  // One-time parts; a second set is fatal.
  void set_selection(platform::View* selection);
  void set_plate(platform::Box* plate);
  void set_glow_color(platform::Color color);
  platform::View* selection() const { return selection_.data(); }
  platform::Box* plate() const { return plate_.data(); }

  bool selected = false;
  bool unflipped = false;
  bool pressed() const { return pressed_; }
  bool hovered() const { return hovered_; }

  bool flipped() const override { return !unflipped; }
  void set_enabled(bool on) override;
  void reset_cursor_rects() override;

  // Plate colours for the state; pressed wins over hovered.
  void apply_colors();
  void unhover();

 protected:
  void cursor_update() override;
  void mouse_entered() override;
  void mouse_exited() override;
  void mouse_down_began() override;
  void mouse_down_ended(bool released_inside) override;

 private:
  QPointer<WindowActions> target_;
  QPointer<platform::View> selection_;
  QPointer<platform::Box> plate_;
  std::optional<platform::Color> glow_color_;
  bool pressed_ = false;
  bool hovered_ = false;
};

// Puts out every pointer button under `root`: a panel that has closed
// leaves none of its buttons lit for the next time it shows, whether or not
// the pointer was seen leaving them.
void unhover_buttons(platform::View* root);

// Every text label: not editable, not selectable, never the text cursor.
class StaticLabel : public platform::Label {
 public:
  explicit StaticLabel(const QString& text) : platform::Label(text) {}
};

}  // namespace app::desktop
