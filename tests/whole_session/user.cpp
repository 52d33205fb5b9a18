#include "user.hpp"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QTest>

#include <vector>

#include "app/platform/button.hpp"
#include "app/platform/label.hpp"

namespace whole_session {

bool on_screen(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (w->isHidden()) return false;
  return widget != nullptr;
}

app::platform::Button* button(QWidget* root, const QString& title) {
  for (auto* b : widgets<app::platform::Button>(root))
    if (on_screen(b) && b->title().compare(title, Qt::CaseInsensitive) == 0) return b;
  return nullptr;
}

app::platform::Label* label(QWidget* root, const QString& text) {
  for (auto* l : widgets<app::platform::Label>(root))
    if (on_screen(l) && l->text() == text) return l;
  return nullptr;
}

bool shows_text(QWidget* root, const QString& text) { return label(root, text) != nullptr; }

QString shown_texts(QWidget* root) {
  QString out;
  for (auto* label : widgets<app::platform::Label>(root))
    if (on_screen(label) && !label->text().isEmpty()) out += label->text() + "\n";
  return out;
}

QString shown_buttons(QWidget* root) {
  QString out;
  for (auto* b : widgets<app::platform::Button>(root))
    if (on_screen(b)) out += "[" + b->title() + "]\n";
  return out;
}

app::platform::Button* button_showing(QWidget* root, const QString& tip, const QString& text) {
  for (auto* b : widgets<app::platform::Button>(root)) {
    if (!on_screen(b) || b->tool_tip() != tip) continue;
    if (text.isEmpty() || label(b, text)) return b;
  }
  return nullptr;
}

std::vector<QString> own_texts(const QWidget* view) {
  std::vector<QString> out;
  if (!view) return out;
  for (QObject* child : view->children())
    if (auto* l = dynamic_cast<app::platform::Label*>(child); l && on_screen(l)) out.push_back(l->text());
  return out;
}

void point_at(const QWidget* widget, QPoint at) {
  QCursor::setPos(widget ? widget->mapToGlobal(at) : QPoint(-5000, -5000));
}

void click(QWidget* widget) {
  if (widget) QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void click_over(QWidget* window, QWidget* widget) {
  if (!window || !widget) return;
  const QPoint at = widget->mapTo(window, widget->rect().center());
  QWidget* target = window->childAt(at);
  if (target) QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, at));
}

void type_and_return(const QString& text) {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return;
  QTest::keyClicks(focus, text);
  QTest::keyClick(focus, Qt::Key_Return);
}

bool wait_until(const std::function<bool()>& done, int seconds) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > seconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(10);
  }
  return true;
}

}  // namespace whole_session
