#pragma once

#include <QPointer>

#include "app/desktop/controls/window_actions.hpp"
#include "app/desktop/controls/resources.hpp"
#include "app/platform/button.hpp"

namespace app::desktop {

// The size of a settings help bubble.
inline constexpr double kBubbleWidth = 380;
inline constexpr double kBubbleHeight = 94;

// Where a bubble goes in the settings modal of size `modal`, for the
// control of `key` whose bounds in the modal are `button`: the chat
// switches' keys (kChatToggles) right-aligned 22 points in, tiles 10 points to their right (or left when
// that would pass modal.width - 14); then clamped inside the modal.
// Example: key 2, button (40, 300, 30, 30), modal 944 x 620 gives
// (542, 268).
platform::Point help_bubble_origin(int key, platform::Rect button, platform::Size modal);
// Where a bubble placed at `placed` starts its entrance: 8 points further
// from the control's side and 3 lower. Example: placed (24, 271, 380, 94)
// for a button at x 180 starts at (32, 268).
platform::Rect help_bubble_entry_frame(platform::Rect placed, platform::Rect button);

// A bubble of kBubbleWidth x kBubbleHeight with its title over its body,
// not yet placed.
platform::View* make_help_bubble(const QString& title, const QString& body, ImageRef fill);

// Who shows the help bubbles: the pointer entered (`hovered`) or left the
// control `control` whose help tip is `key`.
class HelpTips {
 public:
  virtual ~HelpTips() = default;
  virtual void help_tip_hovered(int key, platform::View* control, bool hovered) = 0;
};

// The transparent hot spot of a settings check box or background tile:
// its click runs `trigger` and `tips` shows the help bubble of its key
// while the pointer rests on it (while the window, `target`, lives).
class HoverButton : public platform::Button {
 public:
  HoverButton(platform::Rect frame, WindowActions* target, HelpTips* tips, int key, Trigger trigger);
  int key() const { return key_; }
  WindowActions* target() const;

  void reset_cursor_rects() override;

 protected:
  void cursor_update() override;
  void mouse_entered() override;
  void mouse_exited() override;

 private:
  QPointer<WindowActions> target_;
  HelpTips* tips_;
  int key_;
};

}  // namespace app::desktop
