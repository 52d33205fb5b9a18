#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

#include "app/platform/text_field.hpp"
#include "app/platform/view.hpp"

namespace app::desktop {

struct AppAssets;
class ValtriceFieldEditor;

// What a control does when it fires, given the control: a call into the
// area that built it, which hands it over as it builds the control. A
// control runs it only while its window lives, and every area lives as
// long as the window's delegate, so the call never reaches a gone area.
using Trigger = std::function<void(platform::View* sender)>;

// All a control may ask of the window. Buttons, fields, tables, bubbles and
// the builders hold this weakly (QPointer: a control whose window is gone
// behaves as if no panel were open) and never see the delegate behind it,
// so a control compiles and can be tested without the whole window. Every
// call runs on the main thread.
class WindowActions : public QObject {
 public:
  // The text fields' delegate (`field` is the field): editing began, ended,
  // the text changed, and a key command, true when it was handled.
  virtual void text_did_begin_editing(platform::View* field) = 0;
  virtual void text_did_end_editing(platform::View* field) = 0;
  virtual void text_did_change(platform::View* field) = 0;
  virtual bool control_text_command(platform::View* field, platform::TextCommand command) = 0;

  // The shared field editor every text field draws its caret with, made on
  // the first request.
  virtual const ValtriceFieldEditor* field_editor() = 0;
  // The front open panel, which alone takes hover and cursor changes; null
  // while no panel is open.
  virtual platform::View* topmost_overlay() const = 0;
  // What covers the window and holds its keyboard though it is no panel
  // (the account menu while it is open and not closing): typing at
  // anything behind it changes nothing, as behind a panel. Null while
  // nothing does.
  virtual const platform::View* keyboard_cover() const { return nullptr; }
  // The window's images, for controls that draw with them.
  virtual const AppAssets& assets() const = 0;
  // The field typing goes to when what holds the keyboard takes no typing
  // (the window itself, the transcript): the composer while it takes
  // input; null otherwise.
  virtual platform::TextField* keyboard_home() const { return nullptr; }
  // Typing meant for the keyboard home while there is none, because the
  // composer waits for its channel or a panel or the keyboard cover covers
  // it (`typing` is a key press or an input method's text, typed at `time`,
  // milliseconds on a clock that only goes forward): kept for the composer,
  // or nothing; true when it was kept.
  virtual bool keep_typing(const QEvent& /*typing*/, std::uint64_t /*time*/) { return false; }
  // Typing a field of the window takes (the keyboard home, or a panel's
  // field), typed at `time`: true when it must not act there; a Return
  // held leaves what `field` shows held there (CaretLineEdit::hold_line).
  virtual bool holds_typing(const QEvent& /*typing*/, std::uint64_t /*time*/, QLineEdit& /*field*/) { return false; }
  // Typing that acted on nothing because something covered the keyboard
  // home (a panel, the keyboard cover, a menu or popup of the window),
  // typed at `time`: only remembered, to hold the Return of the line it
  // begins.
  virtual void typing_dropped(const QEvent& /*typing*/, std::uint64_t /*time*/) {}
  // The user clicked or turned the wheel in the window (not at a menu or
  // popup, nor to close one): an act in view when nothing covers the
  // keyboard home.
  virtual void acted_in_view() {}

  // The main window's own notices.
  virtual void window_did_become_key() = 0;
  virtual void window_did_resign_key() = 0;
  virtual void window_will_close() = 0;

 protected:
  WindowActions() = default;
  ~WindowActions() override = default;
};

// The hover rule of every pointer-aware control: hovering is allowed when
// the window is gone, when no overlay is open, or when the view lies inside
// the front overlay.
bool hover_allowed(const platform::View* view, const WindowActions* actions);

}  // namespace app::desktop
