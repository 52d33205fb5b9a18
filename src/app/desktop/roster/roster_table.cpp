/*
 * Passes the member table's keyboard focus and typed keys to its owner, and shows a row's
 * selection box while it is hovered or selected. Keys held with a modifier and keys without
 * printable text go on to the base table; the rest edit the owner's filter. Each call to the owner
 * goes through `owner()`, which is null once the window's delegate has gone.
 */
#include "app/desktop/roster/roster_table.hpp"

#include <QKeyEvent>

#include "app/desktop/model/fatal.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "chat/control_characters.hpp"

namespace app::desktop {
RosterTable::RosterTable(WindowActions* delegate, RosterTableOwner* owner, platform::Rect frame)
    : platform::TableView(frame), delegate_(delegate), owner_(owner) {}

void RosterTable::did_become_first_responder() {
  if (RosterTableOwner* o = owner()) o->table_focus_changed(true);
}

void RosterTable::did_resign_first_responder() {
  if (RosterTableOwner* o = owner()) o->table_focus_changed(false);
}

void RosterTable::keyPressEvent(QKeyEvent* event) {
  // Command, Option and Control (Ctrl, Alt and Meta here) belong to the
  // table's own key handling.
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    platform::TableView::keyPressEvent(event);
    return;
  }
  RosterTableOwner* d = owner();
  // With no owner there is no filter to edit; accepting the key keeps Qt from offering it to the
  // parent widget.
  if (!d) {
    event->accept();
    return;
  }
  switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete: {
      const QString current = d->filter_text();
      d->apply_filter(without_last_character(current));
      event->accept();
      return;
    }
    case Qt::Key_Escape: {
      // The first Escape empties a filter with text in it; the next finds it empty and gives up
      // the keyboard.
      const bool empty = d->filter_text().isEmpty();
      if (!empty)
        d->apply_filter(QString());
      else
        clearFocus();
      event->accept();
      return;
    }
    default: break;
  }
  const QString typed = event->text();
  // Keys without text, such as the arrows, count as control keys. `toUcs4` joins surrogate pairs,
  // so each test sees a whole character.
  bool control = typed.isEmpty();
  for (char32_t c : typed.toUcs4()) control = control || chat::is_control(c);
  if (control) {
    platform::TableView::keyPressEvent(event);
    return;
  }
  d->type_filter(typed);
  event->accept();
}

RosterRow::RosterRow(WindowActions* delegate, platform::Rect frame) : platform::View(frame), delegate_(delegate) {}

void RosterRow::set_selection(platform::View* selection) {
  if (selection_) fatal("roster row selection is initialized once");
  selection_ = selection;
}

void RosterRow::reset_cursor_rects() {
  setCursor(hover_allowed(this, delegate_.data()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void RosterRow::cursor_update() { reset_cursor_rects(); }

void RosterRow::mouse_entered() {
  if (hover_allowed(this, delegate_.data()) && selection_) selection_->set_hidden(false);
}

void RosterRow::mouse_exited() {
  // Hover permission is not asked here, so a box already showing can still be hidden after
  // hovering stops being allowed.
  if (selection_ && !selected) selection_->set_hidden(true);
}

WindowActions* RosterTable::delegate() const { return delegate_.data(); }

}  // namespace app::desktop
