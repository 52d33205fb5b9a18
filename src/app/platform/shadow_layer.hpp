#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "app/platform/view.hpp"

namespace app::platform {

// The picture of a shadow: the alpha of `source` blurred by `blur` (a
// shadow's blur radius, about twice the spread's standard deviation) and
// drawn in `color`, `pad` pixels larger on every side.
QImage shadow_image(const QImage& source, Color color, double blur, int pad);

// Draws a view's shadow or glow in the nearest ancestor with room for it,
// directly under the branch that holds the view, so the view's own
// superview does not clip it (a scroll view's document is as far as it
// goes, the window at most). It follows the view as the view or any view
// between moves, shows, hides, fades or repaints. Main thread only.
class ShadowLayer : public QWidget {
 public:
  ShadowLayer(View* source, Shadow shadow);
  ~ShadowLayer() override;
  void set_shadow(Shadow shadow);
  // Places the layer again (the view's frame, alpha or place changed).
  void sync();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int pad() const;
  double ancestors_alpha() const;
  void render_source();
  void queue_render();
  void watch(const QList<QWidget*>& chain);

  QPointer<View> source_;
  Shadow shadow_;
  // The view and its ancestors up to the layer's host.
  QList<QPointer<QWidget>> chain_;
  QImage mask_;
  QImage image_;
  double painted_alpha_ = 1;
  bool rendering_ = false;
  bool render_queued_ = false;
  // The view was not visible when its shape last changed: drawn when it shows.
  bool stale_ = false;
};

}  // namespace app::platform
