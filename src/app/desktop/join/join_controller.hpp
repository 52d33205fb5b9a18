#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/connection/client_command.hpp"

#include "app/desktop/model/change_dispatcher.hpp"
#include "app/desktop/controls/window_actions.hpp"
#include "app/desktop/join/join_list.hpp"
#include "app/desktop/model/join_rules.hpp"
#include "app/desktop/model/social_change.hpp"
#include "app/desktop/model/borrow_cell.hpp"
#include "app/desktop/controls/piece.hpp"
#include "app/desktop/controls/resources.hpp"
#include "app/platform/box.hpp"
#include "app/platform/scroll_view.hpp"
#include "app/platform/text_field.hpp"
#include "app/platform/view.hpp"

namespace app::desktop {

class ChatWindowModel;
class ConnectionController;
class ModalWindow;
class OverlayController;
struct TimeFormatter;

// What a confirmed join asks of the chat area, which lies above the dialog.
// Main thread only.
class JoinListener {
 public:
  virtual ~JoinListener() = default;
  // Runs `change`, which draws the model's changes that make another tab
  // current, between a picture of the chat and roster area and the
  // cross-fade from that picture to the new tab.
  virtual void cross_fade_tabs(const std::function<void()>& change) = 0;
};

// The join dialog: owns its search field and list, the rows shown and the
// selected one, the wait before a typed search goes out and the one redraw
// for a burst of group details, and carries out the confirmed row. The list
// draws what the chat model knows of open tabs, public channels and groups;
// a confirmed row changes the model, whose changes go out through
// `changes`, and asks the network thread to join. Main thread only.
class JoinController : public ChangeListener {
 public:
  // `actions` receives the rows' and buttons' clicks and parents the
  // timers, which run the search and the redraw here; `window` tells
  // whether the window is built, as
  // the field takes the focus only then. The dialog opens and closes
  // through `overlays`; closing it stops `connection`'s bar. Its lines are
  // stamped by `clock`, and a confirmed join switches tabs under the chat
  // area's cross-fade (`chat`).
  JoinController(WindowActions& actions, ChatWindowModel& model, const AppAssets& assets,
                 const Piece<ModalWindow>& window, OverlayController& overlays, ConnectionController& connection,
                 ChangeDispatcher& changes, connection::CommandSender& commands, const TimeFormatter& clock,
                 JoinListener& chat);

  // What the social model's changes mean for the list: group details
  // redraw it once a burst has passed, new search results at once.
  void apply(const SocialChanges& changes);
  void social_changed(const SocialChanges& changes) override { apply(changes); }

  // The dialog, hidden, over `content`: the search field over the list.
  void build_join_dialog(WindowActions& actions, OverlayController& overlays, platform::View* content);

  // The + button or the menu: the dialog opens unless a panel is open.
  void begin_join();
  // The dialog opens on an empty field with the first row selected.
  void show_join_channel();
  // The dialog closes; the field keeps its text and a scheduled search
  // still goes out.
  void close_join_channel();
  // Joins the selected row's channel, or switches to its open tab.
  void confirm_join();
  // A click on row `sender`'s tag selects it; on the selected row, joins it.
  void select_join_row(const platform::View* sender);
  // What the typed-channel row of the list does for `text` ("/join <text>"
  // in the composer): switches to its open tab or opens a waiting tab and
  // asks to join, with the same refusals. True when a tab was opened or
  // switched to.
  bool join_typed_channel(const std::string& text);
  // Carries out a confirmed choice of the join list.
  void act_on_join_choice(const join::JoinChoice& choice);
  // The search's wait is over: the typed text goes out as a group search.
  void run_group_search();
  // The burst's redraw: the list is drawn again while the dialog is open.
  void redraw_join();
  // A field's text changed: for the search field, the first row is
  // selected, a search waits, and the list is drawn again.
  void text_did_change(const platform::View* field);

  // Rebuilds the rows for the search text, keeps the selection among them
  // and draws them, the selected row in view.
  void render_join_list();
  // The search field's text without white space at either end.
  QString join_search_text() const;
  // A dialog about to open: an empty field and the first row selected,
  // drawn.
  void start();
  // Signing out: the typed text goes with the account, and the list is
  // drawn without it.
  void forget_account();
  // The dialog is on screen: its field takes the focus.
  void focus_field();
  // The field's surround with its resting border.
  void rest_field();
  // What confirming the selected row asks for.
  join::JoinChoice choice(bool connected) const;
  // A click on row `row`: selects it, or returns true when it was selected
  // already (a click on the selected row joins it).
  bool select_row(int row);
  // The field's text changed: the first row is selected and a search waits
  // for the typing to pause. False when the text is too short to search, so
  // the results are to be emptied; the caller then redraws.
  bool search_typed();
  // The wait of a search ended: the text to search for (3 bytes or more),
  // or none; a timer that fired early waits out the rest.
  std::optional<std::string> take_due_search();
  // Redraws the list 0.05 seconds from now, once for a burst of group
  // details.
  void schedule_join_redraw();
  // The redraw's timer fired.
  void join_redraw_fired() { join_redraw_timer = nullptr; }
  // The field's editing began or ended: its surround lights or rests. False
  // for any other field.
  bool editing_began(const platform::View* field);
  bool editing_ended(const platform::View* field);
  // A key command of the field: the arrows and Tab move the selection,
  // Return confirms, Escape closes; false for any other field.
  bool text_command(const platform::View* field, platform::TextCommand command);

  Piece<platform::ScrollView> join_list{"join list"};
  Piece<platform::TextField> join_field{"join field"};
  Piece<platform::Box> join_field_surround{"join field surround"};
  // The rows the list shows, in display order, and the selected one.
  BorrowCell<std::vector<join::Channel>> join_rows{"join rows"};
  std::size_t join_selection = 0;
  join::SearchSchedule group_search;
  QPointer<QTimer> group_search_timer;
  // One redraw for a burst of group details.
  QPointer<QTimer> join_redraw_timer;

 private:
  // The current tab says why the channel did not open, stamped now.
  void refuse(join::Refusal refusal);

  WindowActions& actions_;
  ChatWindowModel& model_;
  const AppAssets& assets_;
  const Piece<ModalWindow>& window_;
  OverlayController& overlays_;
  ConnectionController& connection_;
  ChangeDispatcher& changes_;
  connection::CommandSender& commands_;
  const TimeFormatter& clock_;
  JoinListener& chat_;
};

}  // namespace app::desktop
