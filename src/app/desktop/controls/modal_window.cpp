#include "app/desktop/controls/modal_window.hpp"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/desktop/controls/field_editor.hpp"
#include "app/platform/table_view.hpp"

namespace app::desktop {

ModalShield::ModalShield(platform::Rect frame) : platform::View(frame) {
  setCursor(Qt::ArrowCursor);
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
}

void ModalShield::mousePressEvent(QMouseEvent* event) { event->accept(); }
void ModalShield::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void ModalShield::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void ModalShield::wheelEvent(QWheelEvent* event) { event->accept(); }
void ModalShield::keyPressEvent(QKeyEvent* event) { event->accept(); }

ModalWindow::ModalWindow(WindowActions* delegate, platform::Size content_size)
    : delegate_(delegate),
      content_(new platform::View({0, 0, content_size.width, content_size.height})),
      arrival_clock_([] {
        return std::uint64_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
      }) {
  setCentralWidget(content_);
  content_->setAutoFillBackground(true);
  content_->setAttribute(Qt::WA_NoSystemBackground, false);
  QPalette pal = content_->palette();
  pal.setColor(QPalette::Window, platform::Color{0.045, 0.059, 0.082, 1}.qt());
  content_->setPalette(pal);
  set_content_size(content_size);
  // While nothing holds the keyboard, the platform's input method composes
  // for the window itself, so that a dead key and its letter make one
  // letter there too.
  setAttribute(Qt::WA_InputMethodEnabled);
  qApp->installEventFilter(this);
  if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(thread()))
    connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, [this] { about_to_wait(); });
}

void ModalWindow::set_content_size(platform::Size size) {
  const int menu = menuWidget() ? menuWidget()->sizeHint().height() : 0;
  resize(int(size.width), int(size.height) + menu);
}

ModalWindow::~ModalWindow() { qApp->removeEventFilter(this); }

const platform::CaretShaper* ModalWindow::field_editor_for(const platform::TextField&) {
  WindowActions* d = delegate_.data();
  return d ? d->field_editor() : nullptr;
}

bool ModalWindow::blocks(const QObject* receiver, const QEvent* event) const {
  // Leaves pass: a view the panel covers is put out when the pointer goes,
  // or it would stay lit behind the panel and after it closes.
  const QEvent::Type type = event->type();
  if (type != QEvent::Enter && type != QEvent::HoverEnter) return false;
  const WindowActions* d = delegate_.data();
  if (!d) return false;
  const platform::View* front = d->topmost_overlay();
  if (!front) return false;
  const auto* widget = qobject_cast<const QWidget*>(receiver);
  if (!widget || (widget != content_ && !content_->isAncestorOf(widget))) return false;
  // Qt widgets inside one of our views (a line editor, a scroll area's
  // viewport) count as that view.
  const platform::View* view = nullptr;
  for (const QWidget* w = widget; w && !view; w = w->parentWidget()) view = dynamic_cast<const platform::View*>(w);
  return !view || !view->is_descendant_of(front);
}

bool ModalWindow::forwards_typing(QObject* receiver, QEvent* typing) {
  auto* widget = qobject_cast<QWidget*>(receiver);
  WindowActions* d = delegate_.data();
  if (!widget || !d || widget->window() != this) return false;
  // Only the typing as first delivered: a key that what holds the keyboard
  // let pass on to its parents was seen there already. What holds it is
  // this window's: keys come to the window under the pointer also while it
  // is not the active one (without a window manager, once another window
  // has gone).
  QWidget* focus = focusWidget();
  if (widget != (focus ? focus : this)) return false;
  const auto* key = typing->type() == QEvent::KeyPress ? static_cast<const QKeyEvent*>(typing) : nullptr;
  bool repeat = false;
  if (key && !forwarding_) {
    // A held key's repeats: marked by the platform; or presses of a key
    // still down; or a release and a press at one time, which the platform
    // does not mark when the press comes late.
    repeat = key->isAutoRepeat() || key_down_ == key->key() ||
             (key->timestamp() != 0 && released_ == std::pair<int, std::uint64_t>{key->key(), key->timestamp()});
    key_down_ = key->key();
    // A key held down where it did nothing (behind a panel, a Return held)
    // or on what has gone since (a panel's field) does nothing with its
    // repeats either: they would land where the user never pressed it.
    if (repeat && widget != repeats_to_) return true;
  }
  const Typed typed = route_typing(widget, typing, *d);
  if (key && !repeat && typed != Typed::Forwarded)
    repeats_to_ = typed == Typed::Taken || typed == Typed::Kept ? widget : nullptr;
  return typed == Typed::Kept || typed == Typed::Held || typed == Typed::Forwarded || typed == Typed::Covered;
}

namespace {

// How long the event loop must have waited for the first event after it
// went to wait for the window to have been waiting for keys; events that
// were in the queue already come within microseconds.
constexpr std::chrono::microseconds kWaitedAtLeast{1000};

// Typing is text, or Return to send it; shortcuts and moves are not. A
// letter made of several keys (a dead key and its letter) arrives whole, as
// the input method's text.
bool is_typing(const QEvent& typing) {
  if (typing.type() == QEvent::InputMethod) {
    const auto& composed = static_cast<const QInputMethodEvent&>(typing);
    return !composed.commitString().isEmpty() || !composed.preeditString().isEmpty();
  }
  const auto& key = static_cast<const QKeyEvent&>(typing);
  const bool command = key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const bool newline = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
  const QString text = key.text();
  const bool printable = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
  return !command && (printable || newline);
}

// Typing that is text, not a Return.
bool is_text(const QEvent& typing) {
  if (!is_typing(typing)) return false;
  if (typing.type() != QEvent::KeyPress) return true;
  const int key = static_cast<const QKeyEvent&>(typing).key();
  return key != Qt::Key_Return && key != Qt::Key_Enter;
}

// A key that only changes what the next one types.
bool is_modifier(const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock: return true;
    default: return false;
  }
}

bool is_arrow_or_escape(const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Escape: return true;
    default: return false;
  }
}

}  // namespace

QWidget* ModalWindow::popup_of(const QWidget* widget) const {
  QWidget* popup = widget ? widget->window() : nullptr;
  // The About box takes no typing either: its space and Return press OK.
  if (!popup || (popup->windowType() != Qt::Popup && !qobject_cast<QMessageBox*>(popup))) return nullptr;
  // A field's menu hangs from the field, a menu of the menu bar from the
  // bar, a submenu from its menu, a message box from the window.
  for (const QWidget* owner = popup->parentWidget(); owner; owner = owner->parentWidget())
    if (owner == this) return popup;
  return nullptr;
}

bool ModalWindow::drops_popup_typing(QWidget* popup, QWidget* widget, QEvent* typing) {
  // Only as first delivered: what the popup lets pass goes on to its
  // parents, inside it.
  QWidget* focus = popup->focusWidget();
  if (widget != (focus ? focus : popup)) return false;
  const auto* key = typing->type() == QEvent::KeyPress ? static_cast<const QKeyEvent*>(typing) : nullptr;
  if (!is_typing(*typing)) {
    if (!key || is_modifier(*key)) return false;
    // Once letters were typed at it, only its arrows move to an item (Tab
    // moves as Down does, and the Return after it would choose) and Escape
    // closes it; its other keys act on nothing, their repeats included.
    if (typed_popup_ == popup && !is_arrow_or_escape(*key)) {
      key_down_ = key->key();
      repeats_to_ = nullptr;
      return true;
    }
    // Its own keys: moving in it makes its Return choose again.
    typed_popup_ = nullptr;
    return false;
  }
  const bool newline = key && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
  if (newline && typed_popup_ != popup) return false;
  typed_popup_ = newline ? nullptr : popup;
  if (key) {
    // Its repeats act nowhere, also once the popup has gone.
    key_down_ = key->key();
    repeats_to_ = nullptr;
  }
  if (WindowActions* d = delegate_.data()) d->typing_dropped(*typing, key_clock_.last());
  return true;
}

void ModalWindow::note_act(QWidget* widget, QEvent* event) {
  const auto* mouse = event->type() == QEvent::Wheel ? nullptr : static_cast<const QMouseEvent*>(event);
  if (popup_of(widget)) {
    if (mouse) popup_press_ = mouse->timestamp();
    return;
  }
  // While a menu is open the platform hands every press to it, and it
  // passes one on its menu bar's title on to the bar, which closes it.
  if (popup_of(QApplication::activePopupWidget())) return;
  if (widget->window() != this) return;
  // The press that closed a popup, handed on to what lay under it: it
  // went to close the popup, not to look at the window.
  if (mouse && popup_press_ == mouse->timestamp()) return;
  if (WindowActions* d = delegate_.data()) d->acted_in_view();
}

void ModalWindow::clear_composition(QWidget* widget) {
  if (!widget) return;
  QInputMethodEvent nothing;
  clearing_composition_ = true;
  QCoreApplication::sendEvent(widget, &nothing);
  clearing_composition_ = false;
}

void ModalWindow::about_to_wait() { waiting_since_ = std::chrono::steady_clock::now(); }

ModalWindow::Typed ModalWindow::route_typing(QWidget* widget, QEvent* typing, WindowActions& d) {
  const std::uint64_t time = key_clock_.last();
  // Behind the keyboard cover no key acts, a field's own (a paste, a move)
  // included, wherever the keyboard was when it came; the delegate hears of
  // the typing as of typing behind a panel.
  if (const platform::View* cover = d.keyboard_cover(); cover && widget != cover && !cover->isAncestorOf(widget)) {
    if (is_typing(*typing)) (void)d.keep_typing(*typing, time);
    return Typed::Covered;
  }
  // A menu of the bar closed with Escape leaves the bar holding the
  // keyboard, a title lit, where the letters act on nothing and a Return
  // opens the menu again. Text typed there goes where the keyboard was
  // before the menu (a panel's field too), as the bar gives it back.
  if (auto* bar = qobject_cast<QMenuBar*>(widget); bar && is_text(*typing)) {
    QKeyEvent leave(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    forwarding_ = true;
    QCoreApplication::sendEvent(bar, &leave);
    QWidget* back = focusWidget();
    if (back && back != bar) QCoreApplication::sendEvent(back, typing);
    forwarding_ = false;
    if (back && back != bar) return Typed::Forwarded;
  }
  platform::TextField* home = d.keyboard_home();
  if (home && widget == home->line_edit())
    return d.holds_typing(*typing, time, *home->line_edit()) ? Typed::Held : Typed::Taken;
  // Fields and the roster's type-to-filter take typing of their own. A
  // panel's shield holds the keyboard once clicked (its button, say): what
  // is typed there changes nothing, and the delegate hears of it.
  const bool at_panel = dynamic_cast<ModalShield*>(widget) != nullptr;
  if (!at_panel && ((widget != this && widget->testAttribute(Qt::WA_InputMethodEnabled)) ||
                    dynamic_cast<platform::TableView*>(widget))) {
    // A line begun at the field's own menu (or behind what covered it)
    // holds its Return in the field as in the composer: a whisper or a
    // channel to join is never taken with its beginning lost.
    auto* field = qobject_cast<QLineEdit*>(widget);
    return field && d.holds_typing(*typing, time, *field) ? Typed::Held : Typed::Taken;
  }
  if (!is_typing(*typing)) return Typed::Taken;
  if (at_panel || !home) return d.keep_typing(*typing, time) ? Typed::Kept : Typed::Dropped;
  home->focus();
  forwarding_ = true;
  QCoreApplication::sendEvent(home->line_edit(), typing);
  forwarding_ = false;
  return Typed::Forwarded;
}

bool ModalWindow::eventFilter(QObject* watched, QEvent* event) {
  if (waiting_since_) {
    // The first event since the loop went to wait: when it came at once,
    // it (and what follows it) was waiting already, and the loop was busy
    // rather than waiting for keys.
    const bool waited = std::chrono::steady_clock::now() - *waiting_since_ > kWaitedAtLeast;
    waiting_since_.reset();
    if (waited) waited_ = arrival_clock_();
  }
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const std::uint64_t arrival = arrival_clock_();
    key_clock_.time_of(key->timestamp(), arrival, waited_.value_or(arrival), type == QEvent::KeyPress);
    if (type == QEvent::KeyRelease) {
      if (!key->isAutoRepeat() && key_down_ == key->key()) key_down_.reset();
      released_ = {key->key(), key->timestamp()};
    }
  }
  if ((type == QEvent::KeyPress || type == QEvent::InputMethod) && !clearing_composition_) {
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* popup = popup_of(widget);
    QWidget* at = widget;
    // The input method hands its text to what held the keyboard before a
    // menu opened (the field under it), though the user typed at the menu.
    if (!popup && type == QEvent::InputMethod && widget && widget->window() == this &&
        widget == (focusWidget() ? focusWidget() : this)) {
      popup = popup_of(QApplication::activePopupWidget());
      if (popup) at = popup->focusWidget() ? popup->focusWidget() : popup;
    }
    if (popup) {
      if (drops_popup_typing(popup, at, event)) {
        // What the field under the menu showed of the input method's
        // composition goes with the text it ended in.
        if (at != widget) clear_composition(widget);
        return true;
      }
    } else if (forwards_typing(watched, event)) {
      return true;
    }
  }
  // A click or a turn of the wheel is the user's act in view, in the
  // window's own widgets.
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::Wheel)
    if (auto* widget = qobject_cast<QWidget*>(watched)) note_act(widget, event);
  if (blocks(watched, event)) return true;
  return QMainWindow::eventFilter(watched, event);
}

bool ModalWindow::event(QEvent* event) {
  if (WindowActions* d = delegate_.data()) {
    if (event->type() == QEvent::WindowActivate) d->window_did_become_key();
    if (event->type() == QEvent::WindowDeactivate) d->window_did_resign_key();
  }
  // A key let go of in another window is let go of here too.
  if (event->type() == QEvent::WindowDeactivate) key_down_.reset();
  return QMainWindow::event(event);
}

void ModalWindow::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  if (WindowActions* d = delegate_.data()) d->window_will_close();
}

}  // namespace app::desktop
