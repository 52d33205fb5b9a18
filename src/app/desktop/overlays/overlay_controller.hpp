#pragma once

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "app/desktop/overlays/overlay_views.hpp"
#include "app/platform/view.hpp"

namespace app::desktop {

// An area of the window that acts as panels open and close: a panel takes
// the keyboard and every click of the window while it is open.
class OverlayListener {
 public:
  virtual ~OverlayListener() = default;
  // A panel is about to open over the window: what floats over the chat
  // goes, and the controls behind it stop taking input.
  virtual void overlay_opening() {}
  // The last panel that was to stay open began closing: what the user does
  // from now on is for the window behind it, though the panel is still
  // fading out.
  virtual void overlays_all_closing() {}
  // A panel finished closing, whichever it was.
  virtual void overlay_closed() {}
  // The last open panel finished closing: the window's controls come back.
  virtual void overlays_all_closed() {}
};

// The six modal panels as the window shows and hides them: owns each
// one's overlay, dimmer and panel, the halo that opens from and closes
// into a 28 x 2 bar at the panel's centre, and the closing in progress, of
// which only the latest finishes. What the panels hold is their areas'; what
// the rest of the window does around them is its listeners'. A QObject so that a closing's completion holds it weakly.
// Main thread only.
class OverlayController : public QObject {
 public:
  using Views = std::array<OverlayViews, kOverlayCount>;

  // Listeners are told in the order they subscribed.
  void subscribe(OverlayListener& listener) { listeners_.push_back(&listener); }

  // Opens the panel with its animation; nothing while it is open, closing,
  // or not built.
  void present(OverlayKind kind, bool warning);
  // Closes the panel with its animation; nothing while it is hidden or
  // already closing.
  void dismiss(OverlayKind kind, bool warning);
  bool any_visible() const;
  // A panel is open and not closing.
  bool any_staying() const;
  // The first open panel of the fixed rank, which alone receives the
  // pointer; null while none is open.
  platform::View* topmost() const;

  // Each panel's views, set by the area that builds it.
  OverlayViews& views(OverlayKind kind) { return views_[std::size_t(kind)]; }
  const OverlayViews& views(OverlayKind kind) const { return views_[std::size_t(kind)]; }

  // The latest closing of a panel ended and its views are at rest: the
  // owner's hooks follow. Called by the closing's completion.
  void finish_closing();

 private:
  std::vector<OverlayListener*> listeners_;
  Views views_{{
      {"disconnect warning overlay", "disconnect warning dimmer", "disconnect warning modal"},
      {"connection overlay", "connection dimmer", "connection modal"},
      {"update overlay", "update dimmer", "update modal"},
      {"join overlay", "join dimmer", "join modal"},
      {"settings overlay", "settings dimmer", "settings modal"},
      {"friends overlay", "friends dimmer", "friends modal"},
  }};
};

}  // namespace app::desktop
