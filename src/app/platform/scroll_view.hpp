#pragma once

#include <functional>

#include "app/platform/view.hpp"

class QScrollBar;

namespace app::platform {

// The view between a scroll view and its document: it shows the part of
// the document under its bounds and scrolls by moving its bounds origin,
// so the document stays an ordinary subview (autoresizing reaches it,
// conversions and tree walks go through it). It is flipped when the
// document is.
class ClipView : public View {
 public:
  explicit ClipView(Rect frame = {}) : View(frame) {}

  View* document_view() const;
  bool flipped() const override;
  // The document's frame, in this view's coordinates.
  Rect document_rect() const;
  // Moves the bounds origin to `origin`, kept inside the document.
  void scroll_to_point(Point origin);
  // The largest bounds origin on each axis that still shows document.
  Point max_origin() const;
  // With this on, a reader at the document's end (within 4 points) stays
  // at the end when the view or the document changes size; otherwise the
  // top of what shows stays put. Off by default.
  void set_keeps_end(bool on) { keeps_end_ = on; }
  bool keeps_end() const { return keeps_end_; }
  bool at_end() const { return at_end_; }

 protected:
  void frame_did_change() override;
  void subview_frame_did_change(View* subview) override;

 private:
  friend class ScrollView;
  void document_changed();
  // The origin that shows the document's end: its bottom edge, which is
  // the largest origin in a flipped document and the smallest otherwise.
  Point end_origin() const;
  // After a change of size: back to the end for a reader who was there,
  // else the same origin, kept inside the document.
  void keep_place();
  QPointer<View> document_;
  bool keeps_end_ = false;
  // Whether the last scroll left the end of the document in view.
  bool at_end_ = true;
  std::function<void()> on_change_;
};

// A view whose document scrolls vertically under a thin scroller drawn
// over its right edge; the scroller shows only while the document is
// taller than the view.
class ScrollView : public View {
 public:
  explicit ScrollView(Rect frame = {});

  // Replaces the document; the old one is removed and deleted.
  void set_document_view(View* document);
  View* document_view() const { return clip_->document_view(); }
  ClipView* content_view() const { return clip_; }
  // The document's rectangle and the part of it on screen, in the
  // document's own coordinates.
  Rect document_rect() const;
  Rect visible_rect() const;
  // Scrolls so that `origin`, in the document's coordinates, is the
  // visible rectangle's origin, kept inside the document.
  void scroll_to(Point origin);
  // The least scrolling that brings `r`, in the document's coordinates,
  // into view (its top first when it is taller than the view).
  void scroll_rect_to_visible(const Rect& r);
  void set_draws_background(bool on, Color c = Color::clear());
  // See ClipView::set_keeps_end.
  void set_keeps_end(bool on) { clip_->set_keeps_end(on); }
  QScrollBar* scroller() const { return bar_; }
  // The scroller's width: it covers that much of the document's right
  // edge while it shows.
  static double scroller_width();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void reflect_clip_view();
  void place_scroller();

  ClipView* clip_;
  QScrollBar* bar_;
  bool reflecting_ = false;
  bool draws_background_ = false;
  Color background_ = Color::clear();
};

}  // namespace app::platform
