#pragma once

#include <QMainWindow>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "app/desktop/controls/key_clock.hpp"
#include "app/desktop/controls/window_actions.hpp"
#include "app/platform/text_field.hpp"
#include "app/platform/view.hpp"

namespace app::desktop {

// Covers the window while a panel is up: swallows clicks, drags, scrolling
// and keys, and shows the arrow cursor.
class ModalShield : public platform::View {
 public:
  explicit ModalShield(platform::Rect frame);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// The main window. While an overlay is open it drops the pointer enter
// events of every view outside the front overlay, so nothing behind a panel
// lights up; leave events pass, so nothing stays lit either. What the user
// types while the keyboard is somewhere that takes no typing (the window
// itself, the transcript) goes to the delegate's keyboard home, as a chat
// window's typing goes to its message field, or is kept for it while it
// cannot take it yet; letters an input method composes go the same way.
// Typing at a panel's shield changes nothing; the delegate hears of it, and
// of the typing its keyboard home takes, with when it was typed, and of the
// user's clicks and scrolling, to hold the Return of a line begun behind a
// panel. A held key's repeats act only where its press acted. While the
// delegate's keyboard cover (the account menu) is up, no key acts anywhere
// behind it. Typing at a menu or popup of the window (a field's own menu,
// the menu bar's) or at its About box acts on nothing, as at a panel: its
// letters choose no item, and a Return that ends them none either, nor,
// once letters were typed, any key but an arrow or Escape; the menu's own
// keys (the arrows, Escape, Return on an item reached with them) work as
// ever, and the click that closes it (on its title in the menu bar too) is
// no click in the window. Its content view is a root View.
class ModalWindow : public QMainWindow, public platform::FieldEditorSource {
 public:
  ModalWindow(WindowActions* delegate, platform::Size content_size);
  ~ModalWindow() override;

  platform::View* content_view() const { return content_; }
  WindowActions* delegate() const { return delegate_.data(); }
  // Sizes the window so that its content view (below the menu bar, when
  // there is one) measures `size`.
  void set_content_size(platform::Size size);

  // True when this pointer event for `receiver` is to be dropped.
  bool blocks(const QObject* receiver, const QEvent* event) const;
  // Hands the typing at `receiver` (a key press, or the text an input
  // method composed) to the keyboard home, or to the delegate to keep while
  // there is none or a panel's shield holds the keyboard, when it is typing
  // that `receiver` would not take; true when it went there, when the
  // delegate holds it back from the keyboard home, or when the keyboard
  // cover stops it.
  bool forwards_typing(QObject* receiver, QEvent* typing);

  // The monotonic clock, in milliseconds, that tells when a key arrived
  // and when the window last waited for events; by default the system's
  // steady clock.
  void set_arrival_clock(std::function<std::uint64_t()> clock) {
    arrival_clock_ = std::move(clock);
    waited_.reset();
  }

  // Every field of the window draws its caret with the delegate's one
  // field editor, made on the first request.
  const platform::CaretShaper* field_editor_for(const platform::TextField& field) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QPointer<WindowActions> delegate_;
  platform::View* content_;
  // What became of the typing at `widget`: taken where it was typed (or
  // not typing at all), kept for the keyboard home or dropped (behind a
  // panel) by the delegate, held back from the keyboard home, forwarded to
  // it, where it is routed again, or stopped behind the keyboard cover.
  enum class Typed { Taken, Kept, Dropped, Held, Forwarded, Covered };
  Typed route_typing(QWidget* widget, QEvent* typing, WindowActions& d);
  // The menu, popup or message box of this window that `widget` belongs
  // to; null for anything else.
  QWidget* popup_of(const QWidget* widget) const;
  // Typing at one of the window's popups, as first delivered: true when it
  // is to act on nothing.
  bool drops_popup_typing(QWidget* popup, QWidget* widget, QEvent* typing);
  // The input method's composition that `widget` shows goes, without its
  // text.
  void clear_composition(QWidget* widget);
  // A click or a turn of the wheel at `widget`: the user's act in view
  // unless it closed a popup.
  void note_act(QWidget* widget, QEvent* event);
  // The event loop is about to wait for events; the first event after it
  // tells whether it did.
  void about_to_wait();

  std::function<std::uint64_t()> arrival_clock_;
  // When each key went down or up; the last one's time is that of an
  // input method's text, which tells none (its keys' presses are the input
  // method's; their releases come through).
  KeyClock key_clock_;
  // The key last pressed while it is down, and what it acted on; its
  // repeats go nowhere else. None when it did not act: dropped behind a
  // panel, or a Return held.
  std::optional<int> key_down_;
  QPointer<QWidget> repeats_to_;
  // The key last let go of, and its stamp.
  std::optional<std::pair<int, std::uint64_t>> released_;
  // Typing is on its way to the keyboard home: the same press again.
  bool forwarding_ = false;
  // The window's own word to a field that a composition ended.
  bool clearing_composition_ = false;
  // The popup typed at since it was last moved in with its own keys: its
  // Return ends that typing and chooses nothing.
  QPointer<QWidget> typed_popup_;
  // The stamp of the last press that reached one of the window's popups:
  // the platform may hand the press that closed it on to the window too.
  std::optional<std::uint64_t> popup_press_;
  // When the event loop last went to wait, by the steady clock, until the
  // next event came; and the last time by the arrival clock it waited
  // until, once it has.
  std::optional<std::chrono::steady_clock::time_point> waiting_since_;
  std::optional<std::uint64_t> waited_;
};

}  // namespace app::desktop
