#pragma once

#include <functional>

#include "app/platform/view.hpp"

namespace app::desktop {

// A layer over other views that takes the pointer only where one of its
// visible subviews is: elsewhere clicks, scrolling and hovering reach the
// views beneath (the toast layer over the transcript). Main thread only.
class PassThroughView : public platform::View {
 public:
  // `resized` runs after every change of the frame, so the owner can lay
  // out the subviews again.
  explicit PassThroughView(platform::Rect frame, std::function<void()> resized = {});

 protected:
  void frame_did_change() override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Limits the pointer to the union of the visible subviews.
  void update_mask();

  std::function<void()> resized_;
};

}  // namespace app::desktop
