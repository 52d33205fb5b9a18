#pragma once

#include <QPointer>
#include <QString>

#include "app/desktop/controls/window_actions.hpp"
#include "app/platform/box.hpp"
#include "app/platform/image_view.hpp"
#include "app/platform/label.hpp"
#include "app/desktop/model/roster_rules.hpp"
#include "app/platform/table_view.hpp"

namespace app::desktop {

// What the table asks of the roster column that keeps it: the keyboard's
// coming and going, and the type-to-filter keys.
class RosterTableOwner {
 public:
  virtual ~RosterTableOwner() = default;
  // The table took (`on`) or lost the keyboard.
  virtual void table_focus_changed(bool on) = 0;
  virtual QString filter_text() const = 0;
  virtual void apply_filter(QString text) = 0;
  virtual void type_filter(const QString& typed) = 0;
};

// The channel roster: takes focus when clicked, reports focus changes, and
// turns typing into a live filter of the member list. `owner` is reached
// only while the window's `delegate` lives, as the column goes with it.
class RosterTable : public platform::TableView {
 public:
  RosterTable(WindowActions* delegate, RosterTableOwner* owner, platform::Rect frame);
  WindowActions* delegate() const;

 protected:
  void did_become_first_responder() override;
  void did_resign_first_responder() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The owner, while the window lives; null once it has gone.
  RosterTableOwner* owner() const { return delegate_ ? owner_ : nullptr; }

  QPointer<WindowActions> delegate_;
  RosterTableOwner* owner_;
};

// One roster row: its selection box shows while hovered (when hovering is
// allowed) or selected. Its views are made once and show one member after
// another as the table recycles the row.
class RosterRow : public platform::View {
 public:
  RosterRow(WindowActions* delegate, platform::Rect frame);

  // The views that show the member, made by build_roster_row.
  struct Parts {
    QPointer<platform::ImageView> portrait;
    QPointer<platform::ImageView> status;
    QPointer<platform::Label> name;
    QPointer<platform::Label> presence;
  };
  Parts parts;

  void set_selection(platform::View* selection);
  platform::View* selection() const { return selection_.data(); }
  bool selected = false;

  void reset_cursor_rects() override;

 protected:
  void cursor_update() override;
  void mouse_entered() override;
  void mouse_exited() override;

 private:
  QPointer<WindowActions> delegate_;
  QPointer<platform::View> selection_;
};

}  // namespace app::desktop
