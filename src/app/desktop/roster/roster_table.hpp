#pragma once

#include <QPointer>

#include "app/desktop/controls/window_actions.hpp"
#include "app/platform/box.hpp"
#include "app/platform/image_view.hpp"
#include "app/platform/label.hpp"
#include "app/desktop/model/roster_rules.hpp"
#include "app/platform/table_view.hpp"

namespace app::desktop {

// The channel roster: takes focus when clicked, reports focus changes, and
// turns typing into a live filter of the member list.
class RosterTable : public platform::TableView {
 public:
  RosterTable(WindowActions* delegate, platform::Rect frame);
  WindowActions* delegate() const;

 protected:
  void did_become_first_responder() override;
  void did_resign_first_responder() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPointer<WindowActions> delegate_;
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
