#pragma once

#include <QMainWindow>
#include <QPointer>

#include <cstdint>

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
// of the typing its keyboard home takes, with when it was typed, to hold
// the Return of a line begun behind a panel. Its content view is a root
// View.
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
  // that `receiver` would not take; true when it went there, or when the
  // delegate holds it back from the keyboard home.
  bool forwards_typing(QObject* receiver, QEvent* typing);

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
  // When the last key went down or up, by the platform's clock: the time
  // of an input method's text, which tells none (its keys' presses are the
  // input method's; their releases come through).
  std::uint64_t last_key_time_ = 0;
};

}  // namespace app::desktop
