#pragma once

// What a user does to the window and what they read on it: clicks and keys
// sent as input events to the widgets under them, and the texts of the
// widgets that are on screen. Main thread.

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace app::platform {
class Button;
class Label;
}  // namespace app::platform

namespace whole_session {

// Every widget of type T under `root`. The window's widget classes carry
// no meta-object of their own, so findChildren<T*> cannot tell them apart.
template <class T>
std::vector<T*> widgets(QWidget* root) {
  std::vector<T*> out;
  for (QWidget* w : root->findChildren<QWidget*>())
    if (auto* t = dynamic_cast<T*>(w)) out.push_back(t);
  return out;
}

// The view of type T under `root` that the window built under `name` (its
// piece's name: "composer", "join field", "member card"), or null.
template <class T>
T* find_view(QWidget* root, const char* name) {
  for (QWidget* w : root->findChildren<QWidget*>(QString::fromLatin1(name)))
    if (auto* t = dynamic_cast<T*>(w)) return t;
  return nullptr;
}

// Whether the widget and all its parents are shown.
bool on_screen(const QWidget* widget);
// The shown button under `root` whose title is `title` (case ignored), or
// null.
app::platform::Button* button(QWidget* root, const QString& title);
// Whether a shown label under `root` reads `text`.
bool shows_text(QWidget* root, const QString& text);
// Every text the shown labels under `root` read, one per line (for
// failure messages).
QString shown_texts(QWidget* root);
// Every title of the shown buttons under `root`, one per line.
QString shown_buttons(QWidget* root);
// A left click in the middle of the widget.
void click(QWidget* widget);
// A left click on whatever the window shows at the middle of `widget` (the
// topmost widget there, as a pointer would reach it).
void click_over(QWidget* window, QWidget* widget);
// The shown label under `root` that reads `text`, or null.
app::platform::Label* label(QWidget* root, const QString& text);
// The shown button under `root` whose tooltip is `tip` and that shows a
// label reading `text` (none: any), or null. Rows of the window's lists
// are such buttons.
app::platform::Button* button_showing(QWidget* root, const QString& tip, const QString& text = {});
// Every text the shown labels directly in `view` read, in order.
std::vector<QString> own_texts(const QWidget* view);
// Types `text` and presses Return in the widget that has the focus.
void type_and_return(const QString& text);
// The pointer onto the point `at` of the widget, as a mouse moved there
// leaves it; off every window when `widget` is null.
void point_at(const QWidget* widget, QPoint at);
// Waits, running the event loop, until `done` holds; at most `seconds`.
bool wait_until(const std::function<bool()>& done, int seconds = 30);

}  // namespace whole_session
