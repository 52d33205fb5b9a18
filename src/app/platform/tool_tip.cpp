#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include "app/platform/plain_text.hpp"
#include "app/platform/view.hpp"

namespace app::platform {
namespace {

struct Hit {
  const View* view = nullptr;
  // A view that takes clicks lies under the pointer: views beneath it are
  // out of reach, only its ancestors remain.
  bool stopped = false;
};

bool passes_clicks(const View* v) { return v->testAttribute(Qt::WA_TransparentForMouseEvents); }

// Front to back and deepest first, as a click would be delivered, except
// that views which let clicks through (labels) are looked at too. A view
// that takes clicks but has nothing to say (a button with no title laid
// over a heading to make it clickable) hides only what takes clicks beneath
// it: the labels it lies over, which the user reads, still say theirs.
Hit find(const View* v, QPoint pos) {
  const std::vector<View*> children = v->subviews();
  bool covered = false;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    const View* child = *it;
    if (child->isHidden()) continue;
    const QPoint inside = pos - child->geometry().topLeft();
    if (!child->rect().contains(inside)) continue;
    const Hit hit = find(child, inside);
    if (hit.view && (!covered || passes_clicks(hit.view))) return hit;
    if (hit.stopped) covered = true;
  }
  if (covered || !v->tool_tip().isEmpty()) return {v->tool_tip().isEmpty() ? nullptr : v, true};
  return {nullptr, !passes_clicks(v)};
}

// Qt asks the widget that takes the clicks under a resting pointer for its
// tooltip; a label lying over a button never gets asked. This filter
// answers for the whole view tree instead.
class ToolTipFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
    const View* root = nullptr;
    for (auto* w = static_cast<QWidget*>(watched); w; w = w->parentWidget())
      if (auto* v = dynamic_cast<const View*>(w)) root = v;
    if (!root) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    const Hit hit = find(root, root->mapFromGlobal(help->globalPos()));
    if (!hit.view) {
      // A tip shown for a label that lets the pointer through would never
      // see the pointer leave it.
      QToolTip::hideText();
      return false;
    }
    auto* shown = const_cast<View*>(hit.view);
    QToolTip::showText(help->globalPos(), plain_tool_tip_text(shown->tool_tip()), shown, shown->rect());
    event->accept();
    return true;
  }
};

}  // namespace

void View::set_tool_tip(const QString& text) {
  static ToolTipFilter* filter = [] {
    auto* f = new ToolTipFilter(qApp);
    qApp->installEventFilter(f);
    return f;
  }();
  (void)filter;
  tool_tip_ = text;
  setting_tool_tip_ = true;
  setToolTip(plain_tool_tip_text(text));
  setting_tool_tip_ = false;
}

bool View::event(QEvent* event) {
  // A tip set on the widget directly is taken as plain text too.
  if (event->type() == QEvent::ToolTipChange && !setting_tool_tip_) set_tool_tip(toolTip());
  return QWidget::event(event);
}

}  // namespace app::platform
