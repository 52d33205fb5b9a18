#pragma once

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/desktop/model/change_dispatcher.hpp"
#include "app/desktop/overlays/overlay_controller.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/controls/window_actions.hpp"
#include "app/desktop/model/window_change_fwd.hpp"
#include "app/desktop/roster/roster_table.hpp"
#include "app/desktop/roster/roster_tooltip.hpp"
#include "app/desktop/model/borrow_cell.hpp"
#include "app/desktop/controls/piece.hpp"
#include "app/desktop/controls/resources.hpp"
#include "app/platform/box.hpp"
#include "app/platform/geometry.hpp"
#include "app/platform/label.hpp"
#include "app/platform/scroll_view.hpp"
#include "app/platform/table_view.hpp"
#include "app/platform/view.hpp"
#include "chat/chat_channel.hpp"

namespace app::desktop {

class ChatWindowModel;
class ModalWindow;
class PointerTracker;

// The channel header says whether the roster has the keyboard: its drawer
// hears when that, or the filter, may read differently.
class RosterHeaderListener {
 public:
  virtual ~RosterHeaderListener() = default;
  virtual void roster_header_stale() = 0;
};

// The roster column: builds and owns the member table with its heading,
// count, focus frame and the filter's clear button, is the table's data
// source, and keeps the view state around them: the keyboard focus, the
// channel whose list was last shown, the one pending flush of the waiting
// member lists (held while the pointer rests on the roster; its timer runs
// the flush here) and the member card with the hover that brings it. It
// draws the current tab's members as the chat model finds them and moves
// the rows the model's roster changes name; the user's selection, the
// filter and the flush go to the model from here. Main thread only.
class RosterController : public ChangeListener,
                         public OverlayListener,
                         public platform::TableDataSource,
                         public RosterTableOwner {
 public:
  // A panel takes the card and the table's input until the last has closed.
  void overlay_opening() override;
  void overlays_all_closed() override;

  // Where the transcript shows an author's name at a window point: the
  // author's handle and the name's rectangle in the content view.
  using NameAtPoint =
      std::function<std::optional<std::pair<std::uint32_t, platform::Rect>>(platform::Point window_point)>;

  // `actions` receives the timers and the rows' hover rule; `changes`
  // carries the model's answers to the user's choices; `window` and
  // `pointer_tracker` are the window's, read when the pointer is polled;
  // the rest is what rows and cards draw with.
  RosterController(WindowActions& actions, ChatWindowModel& model, ChangeDispatcher& changes, const AppAssets& assets,
                   BorrowCell<Portraits>& portraits, const Piece<ModalWindow>& window,
                   const QPointer<PointerTracker>& pointer_tracker);

  // Builds the column into `chrome` (the chat chrome): the panel, its
  // heading band with the heading, count, clear button and the button that
  // gives the table the keyboard, the focus frame and the table in its
  // scroll view. Once only.
  void build_column(platform::View* chrome);

  // Who redraws the channel header; none before it is built.
  void set_header_listener(RosterHeaderListener* listener) { header_listener_ = listener; }

  // A member list waiting re-arms the flush.
  void window_changed(const WindowChanges& changes) override;

  // ---- The table ----
  // The ids of the current tab's members that pass the filter, in roster
  // order: row i shows the i-th. Empty without a current tab.
  const std::vector<std::uint32_t>& visible_roster_ids() const;
  // The table's data source: one row per shown member.
  int number_of_rows(platform::TableView& table) override;
  platform::View* view_for_row(platform::TableView& table, int row) override;
  // Spare row views wait in the table for the rows a flush brings into view.
  void keep_spare_rows(platform::TableView& table);
  // The user selected a row (or none): the tab remembers that member and
  // every row in view redraws its selection box.
  void selection_did_change(platform::TableView& table) override;
  // Asks the table for every row again, keeping the remembered member
  // selected while it is shown (else forgetting it) and the scroll position,
  // or the end when the roster was scrolled to its end; another channel's
  // list starts at its top.
  void reload_roster();
  // Selects `row` alone, or with none clears the selection and the tab's
  // remembered member.
  void sync_roster_selection(std::optional<int> row);
  // Moves the table's rows as the model says they changed: up to 24 slide
  // in and out and every kept row in view redraws; otherwise the table
  // reloads with a short fade. Keeps the selection and the scroll position.
  void animate_roster_diff(const RosterRowChanges& rows);
  // Redraws these rows where they are in view.
  void reload_roster_rows(const std::vector<int>& rows);
  // The current tab remembers the member the user selected.
  void select_member(std::optional<std::uint32_t> member);

  // ---- Filter ----
  // The model finds the rows the filter keeps; a long roster is scanned
  // once per keystroke, for the header's count and the table's rows.
  void apply_filter(QString text) override;
  // A key typed on the table edits the filter.
  void type_filter(const QString& typed) override;
  QString filter_text() const override;
  // The filter is emptied and the table takes the keyboard.
  void clear_filter();

  // ---- Focus ----
  // The focus frame's border for whether the table holds the keyboard.
  void set_roster_focus(bool on);
  // The table took or lost the keyboard: the frame, and the header with it.
  void table_focus_changed(bool on) override;
  bool roster_focused() const { return roster_focused_; }
  // The table takes the keyboard, once the window is built.
  void focus_table();
  // The same, unless a panel is open.
  void focus_roster();

  // ---- The flush of the waiting member lists ----
  // (Re)arms the one flush; when it fires the waiting lists are flushed
  // (`flush_waiting_lists`).
  void schedule_roster_flush(double seconds);
  // A flush fired: true when the waiting lists may be applied now. While
  // the pointer rests over the roster the rows must not move under it, so
  // the flush is armed again, 10 seconds at most since it first waited.
  bool flush_may_run();
  // The flush fired: every waiting member list is applied, in ascending
  // channel index, unless the pointer rests over the roster.
  void flush_waiting_lists();
  // No flush waits any more (a new session starts from nothing).
  void cancel_roster_flush();
  std::optional<std::chrono::steady_clock::time_point> roster_flush_deferred_since() const {
    return roster_flush_deferred_since_;
  }

  // ---- Pointer and member card ----
  // Where the pointer rests decides the card, and whether a flush waits.
  // Called by the event pump after the events.
  void poll_pointer(const NameAtPoint& name_at);
  // Where the pointer is in the content view's coordinates (far outside
  // it while the pointer is elsewhere).
  platform::Point pointer_location(const platform::View& content) const;
  // The pointer or the roster's scroll moved since a tick last saw them.
  bool pointer_poll_pending() const;
  // A card is up or waits to show: the pump keeps ticking, as a card
  // follows its member's row and the roster's scroll, which a still
  // pointer does not report.
  bool card_active() const { return tooltip_view_ || pending_tooltip_.has_value(); }
  // The pointer moved onto a roster row or a member's name in the transcript.
  void track_roster_hover(std::uint32_t member, platform::View* row);
  void track_transcript_hover(std::uint32_t member, platform::Rect anchor);
  // With a card up, builds the new one at once; else waits 0.55 seconds.
  void schedule_roster_tooltip(PendingTooltip tooltip);
  // The wait ended: the card waiting shows.
  void show_pending_tooltip();
  // Shows the card, or only moves it when it is the same member's.
  void build_roster_tooltip(PendingTooltip tooltip);
  void position_roster_tooltip(platform::Rect anchor);
  void cancel_roster_tooltip();
  void hide_roster_tooltip();

  // The card shown, the member it shows and how it was shown; the card
  // waiting for the pointer to rest, and its timer.
  const QPointer<platform::View>& tooltip_view() const { return tooltip_view_; }
  std::optional<std::uint32_t> hovered_member() const { return hovered_member_; }
  TooltipKind tooltip_kind() const { return tooltip_kind_; }
  const std::optional<PendingTooltip>& pending_tooltip() const { return pending_tooltip_; }
  const QTimer* tooltip_timer() const { return tooltip_timer_.data(); }
  // The last tick found the pointer over the table's visible rows.
  bool pointer_over_roster() const { return pointer_over_roster_; }

  Piece<RosterTable> roster{"roster"};
  Piece<platform::ScrollView> roster_scroll_view{"roster scroll view"};
  Piece<platform::Box> roster_focus_frame{"roster focus frame"};
  Piece<platform::Label> roster_heading{"roster heading"};
  Piece<platform::Label> roster_count{"roster count"};
  Piece<PointerButton> roster_filter_clear_button{"roster filter clear button"};

 private:
  platform::View* content() const;
  bool overlay_visible() const { return actions_.topmost_overlay() != nullptr; }
  bool roster_scrolled() const;
  std::optional<std::uint32_t> remembered_member() const;

  WindowActions& actions_;
  ChatWindowModel& model_;
  ChangeDispatcher& changes_;
  RosterHeaderListener* header_listener_ = nullptr;
  const AppAssets& assets_;
  BorrowCell<Portraits>& portraits_;
  const Piece<ModalWindow>& window_;
  const QPointer<PointerTracker>& pointer_tracker_;

  bool roster_focused_ = false;
  // Set while the window itself changes the table's rows or selection, so
  // the table's selection notices then are not taken for the user's.
  bool roster_syncing_ = false;
  // The channel whose member list the table last showed.
  std::optional<chat::ChatChannel> roster_channel_;
  QPointer<QTimer> roster_flush_timer_;
  // When a due flush first waited for the pointer to leave the roster.
  std::optional<std::chrono::steady_clock::time_point> roster_flush_deferred_since_;

  std::optional<PendingTooltip> pending_tooltip_;
  QPointer<QTimer> tooltip_timer_;
  QPointer<platform::View> tooltip_view_;
  std::optional<std::uint32_t> hovered_member_;
  TooltipKind tooltip_kind_ = TooltipKind::None;
  // Where the pointer was (window coordinates) at the last tick that counted
  // as a movement.
  std::optional<platform::Point> last_pointer_;
  bool pointer_over_roster_ = false;
  // The roster's scroll origin seen by the last tick.
  double roster_scroll_offset_ = 0;
};

}  // namespace app::desktop
