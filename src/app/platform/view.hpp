#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "app/platform/color.hpp"
#include "app/platform/geometry.hpp"

namespace app::platform {

// A shadow as the window describes it: the offset's y grows upwards.
struct Shadow {
  Color color;
  double blur = 0;
  Point offset;
  friend bool operator==(const Shadow&, const Shadow&) = default;
};

class ShadowLayer;
class ViewEffect;

// The base of every view of the window: a QWidget that keeps its frame in
// points with the origin at the bottom left of its superview (top left when
// the superview is flipped), its autoresizing mask, alpha and hidden flag.
// Qt geometry is only a rounded projection of that model, so layouts stay
// exact however often the window is resized.
// Main thread only, like every widget.
class View : public QWidget {
 public:
  explicit View(Rect frame = {});
  ~View() override;

  Rect frame() const { return frame_; }
  void set_frame(const Rect& frame);
  // The view's own coordinate system: its size, and the point of it shown
  // at the frame's corner. Only a clip view moves that point (scrolling).
  Rect bounds() const { return {bounds_origin_.x, bounds_origin_.y, frame_.width, frame_.height}; }
  void set_bounds_origin(Point origin);
  void set_origin(Point p) { set_frame({p.x, p.y, frame_.width, frame_.height}); }

  unsigned autoresizing_mask() const { return mask_; }
  void set_autoresizing_mask(unsigned m) { mask_ = m; }

  double alpha() const { return alpha_; }
  void set_alpha(double a);
  bool hidden() const { return hidden_; }
  void set_hidden(bool h);

  int tag() const { return tag_; }
  void set_tag(int t) { tag_ = t; }
  // Names the kind of view, so a table can hand a recycled one back.
  const QString& identifier() const { return identifier_; }
  void set_identifier(const QString& id) { identifier_ = id; }

  // Shown after the pointer rests on the view, also over views that let
  // clicks through to what lies beneath them (labels). Plain text whatever
  // it holds, also when set through QWidget::setToolTip: Qt is handed a
  // form it cannot read as markup (plain_text.hpp).
  void set_tool_tip(const QString& text);
  // The text the tooltip shows (a view may say more than it was given).
  virtual QString tool_tip() const { return tool_tip_; }

  // Flipped views measure y from their top edge (documents, tables).
  virtual bool flipped() const { return false; }

  View* superview() const;
  // Adds on top of the existing subviews.
  void add_subview(View* child);
  // Adds directly below `sibling`, which must be a subview already.
  void add_subview_below(View* child, View* sibling);
  void remove_from_superview();
  // Subviews in stacking order, bottom first.
  std::vector<View*> subviews() const;
  // True for the view itself and for anything inside it.
  bool is_descendant_of(const View* ancestor) const;
  // `r` in this view's coordinates expressed in `other`'s; both must share a
  // root. A null `other` is the window: the root view's coordinates.
  // Example: the row (0, 106, 288, 52) of a flipped table scrolled down by
  // 100, in a clip view of height 578 at (864, 92) of the window, lies 6
  // below the clip's top edge: (864, 612, 288, 52) in the window.
  Rect convert_to(const Rect& r, const View* other) const;
  Rect convert_from(const Rect& r, const View* other) const;
  Point convert_point_to(Point p, const View* other) const;
  Point convert_point_from(Point p, const View* other) const;
  // A position from a Qt event on this widget in the view's coordinates.
  Point point_from_qt(QPointF local) const;
  // The part of the bounds that no superview clips away (hidden views
  // count as shown).
  Rect visible_rect() const;
  // The first ancestor of the given class, or none.
  template <class T>
  T* enclosing() const {
    for (View* v = superview(); v; v = v->superview())
      if (auto* t = dynamic_cast<T*>(v)) return t;
    return nullptr;
  }

  std::optional<Shadow> shadow() const { return shadow_; }
  // The shadow (or glow) is drawn under the view in the nearest ancestor
  // with room for it, never clipped by the superview.
  void set_shadow(std::optional<Shadow> s);

  // A sibling drawn directly below this view that follows its frame, alpha
  // and visibility, `outset` points larger on every side. Decorations that
  // must reach past the view's edge (Qt clips children) go there; add them
  // with `add_overflow_subview` in this view's own coordinates.
  View* overflow(double outset);
  void add_overflow_subview(View* child);
  View* overflow_view() const { return satellite_.data(); }

  // Cursor and tracking refreshes, asked for after an overlay changes.
  virtual void reset_cursor_rects() {}
  virtual void update_tracking_areas() {}
  // The part of the view on screen may have changed: an enclosing scroll
  // view scrolled or was resized.
  virtual void visible_rect_did_change() {}

 protected:
  // Places the widget again after `projection_outset` changed.
  void reproject() { project(); }
  // After this view's frame changed, and after a subview's did.
  virtual void frame_did_change() {}
  virtual void subview_frame_did_change(View* /*subview*/) {}
  // Qt geometry beyond the frame on each side, for drawing that must reach
  // past it (glyphs taller than their line); the model frame is unchanged.
  virtual QMargins projection_outset() const { return {}; }

  // Pointer tracking, in the order AppKit would deliver them.
  virtual void cursor_update() {}
  virtual void mouse_entered() {}
  virtual void mouse_exited() {}

  bool event(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void project();
  void layout_subviews(Size old_size);
  void update_effect();
  void sync_satellite();
  QRectF to_root_top_left(const Rect& r, const View** root) const;
  Rect from_root_top_left(const QRectF& r) const;

  Rect frame_;
  Point bounds_origin_;
  QString identifier_;
  QString tool_tip_;
  bool setting_tool_tip_ = false;
  unsigned mask_ = 0;
  double alpha_ = 1;
  bool hidden_ = false;
  int tag_ = 0;
  std::optional<Shadow> shadow_;
  ViewEffect* effect_ = nullptr;
  QPointer<ShadowLayer> shadow_layer_;
  // Owned by this view but parented (for Qt) to the superview.
  QPointer<View> satellite_;
  double satellite_outset_ = 0;
  bool in_root_resize_ = false;
};

// Depth-first walks used when overlays open and close.
void invalidate_cursor_rects(View* root);
void refresh_tracking_areas(View* root);

}  // namespace app::platform
