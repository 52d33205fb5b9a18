#pragma once

#include <functional>
#include <utility>

#include "app/desktop/controls/pointer_button.hpp"
#include "app/platform/view.hpp"

namespace app::desktop {

// The strip the tabs sit in. When its width changes the tabs are laid out
// again, so that "+" keeps clear of the account corner. Main thread only.
class TabBar : public platform::View {
 public:
  TabBar(platform::Rect frame, std::function<void()> relayout)
      : platform::View(frame), relayout_(std::move(relayout)), laid_out_width_(frame.width) {}

 protected:
  void frame_did_change() override;

 private:
  std::function<void()> relayout_;
  double laid_out_width_;
};

// A channel tab's button: the title from the left, 14 points in, and cut
// with "…" 38 points short of the right edge, where the "×" of a joined tab
// sits. The name gives way, never the unread mark after it, so an unread
// tab says so whatever its width; a cut name is whole in the tooltip. The
// title is drawn as the text it is: no character in a channel name is
// markup or a shortcut mark. Main thread only.
class TabButton : public PointerButton {
 public:
  TabButton(const QString& title, WindowActions* window, Trigger trigger)
      : PointerButton(title, window, std::move(trigger)) {}

  // The title as drawn at the button's width.
  // Example: "STARCRAFT II STRATEGY AND LOOKING FOR TEAM  •" in a tab of the
  // widest size reads "STARCRAFT II STRATEGY AND…  •".
  QString shown_title() const;
  // The tooltip given, or else the title without its unread mark while the
  // name is cut.
  QString tool_tip() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace app::desktop
