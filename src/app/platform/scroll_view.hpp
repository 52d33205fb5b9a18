#pragma once

#include "app/platform/view.hpp"

class QScrollArea;

namespace app::platform {

// A view whose document is a flipped View (origin at its top), scrolled
// vertically.
class ScrollView : public View {
 public:
  explicit ScrollView(Rect frame = {});

  void set_document_view(View* document);
  View* document_view() const { return document_; }
  // The document's rectangle and the part of it on screen, in the
  // document's (flipped) coordinates.
  Rect document_rect() const;
  Rect visible_rect() const;
  // Scrolls so that `origin` is the visible rectangle's origin.
  void scroll_to(Point origin);
  void set_draws_background(bool on, Color c = Color::clear());

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QScrollArea* area_;
  View* document_ = nullptr;
  bool draws_background_ = false;
  Color background_ = Color::clear();
};

}  // namespace app::platform
