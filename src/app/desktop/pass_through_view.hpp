#pragma once

#include "app/platform/view.hpp"

namespace app::desktop {

// A layer over other views that takes the pointer only where one of its
// visible subviews is: elsewhere clicks, scrolling and hovering reach the
// views beneath (the toast layer over the transcript). Main thread only.
class PassThroughView : public platform::View {
 public:
  explicit PassThroughView(platform::Rect frame);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Limits the pointer to the union of the visible subviews.
  void update_mask();
};

}  // namespace app::desktop
