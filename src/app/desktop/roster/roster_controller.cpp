// The roster column: the member table, its focus, the selection remembered
// per tab, and the one flush of the coalesced member lists.
#include "app/desktop/roster/roster_controller.hpp"

#include "app/desktop/model/window_change.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

#include "app/desktop/controls/animation_helpers.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/model/roster_rules.hpp"
#include "app/desktop/roster/member_views.hpp"
#include "app/desktop/controls/modal_window.hpp"

namespace app::desktop {
namespace {

// A roster keeps to its end only for a reader who scrolled it there: one
// not scrolled at all (a new list, an empty one, one that fits) stays at
// its top as members come.
bool follows_end(const ScrollSnapshot& where) { return where.pinned && !where.at_start; }

}  // namespace

RosterController::RosterController(WindowActions& actions, ChatWindowModel& model, ChangeDispatcher& changes,
                                   const AppAssets& assets, BorrowCell<Portraits>& portraits,
                                   const Piece<ModalWindow>& window, const QPointer<PointerTracker>& pointer_tracker)
    : actions_(actions),
      model_(model),
      changes_(changes),
      assets_(assets),
      portraits_(portraits),
      window_(window),
      pointer_tracker_(pointer_tracker) {}

platform::View* RosterController::content() const { return window_ ? window_->content_view() : nullptr; }

std::optional<std::uint32_t> RosterController::remembered_member() const {
  const auto tabs = model_.tabs();
  if (model_.current_tab() >= tabs->size()) return std::nullopt;
  return (*tabs)[model_.current_tab()].selected_member;
}

const std::vector<std::uint32_t>& RosterController::visible_roster_ids() const { return model_.shown_members().ids; }

int RosterController::number_of_rows(platform::TableView&) { return int(model_.shown_members().ids.size()); }

platform::View* RosterController::view_for_row(platform::TableView& table, int row) {
  const double visible = table.visible_rect().width;
  const double w = std::min(288.0, visible > 0 ? visible : table.frame().width);
  const std::optional<chat::ChatUser> member = model_.shown_member(row);
  if (!member) return nullptr;
  ImageRef portrait;
  if (member->avatar)
    portrait = cached_image(*portraits_.borrow_mut(), member->avatar->table_id, member->avatar->offset);
  auto* view = dynamic_cast<RosterRow*>(table.make_view(kRosterRowIdentifier));
  if (!view) view = make_roster_row(&actions_, assets_);
  show_roster_member(view, w, assets_, std::move(portrait), *member, table.selected_row() == row);
  return view;
}

void RosterController::keep_spare_rows(platform::TableView& table) {
  // Enough for a flush that brings a whole view of new rows while the rows
  // they replace still slide away.
  const int in_view =
      int(std::ceil(table.visible_rect().height / (table.row_height() + table.intercell_spacing()))) + 1;
  table.keep_spare_views(kRosterRowIdentifier, in_view, [this] { return make_roster_row(&actions_, assets_); });
}

void RosterController::selection_did_change(platform::TableView& table) {
  if (roster_syncing_ || !roster) return;
  const int row = table.selected_row();
  std::optional<std::uint32_t> id;
  if (row >= 0) {
    const std::vector<std::uint32_t>& ids = visible_roster_ids();
    if (std::size_t(row) < ids.size()) id = ids[std::size_t(row)];
  }
  select_member(id);
  // Every row in view redraws, so each selection box follows.
  if (const int count = table.number_of_rows(); count > 0) {
    std::vector<int> rows(std::size_t(count), 0);
    std::iota(rows.begin(), rows.end(), 0);
    table.reload_rows(rows);
  }
}

void RosterController::sync_roster_selection(std::optional<int> row) {
  RosterTable* table = roster.get();
  if (!table) return;
  if (row) {
    table->select_row(*row);
    table->reload_rows({*row});
    return;
  }
  table->select_row(-1);
  select_member(std::nullopt);
}

void RosterController::reload_roster() {
  RosterTable* table = roster.get();
  platform::ScrollView* scroll = roster_scroll_view.get();
  if (!table || !scroll) return;
  const ScrollSnapshot where = capture_scroll(*scroll);
  std::optional<std::uint32_t> remembered;
  std::optional<chat::ChatChannel> channel;
  {
    const auto tabs = model_.tabs();
    if (model_.current_tab() < tabs->size()) {
      remembered = (*tabs)[model_.current_tab()].selected_member;
      channel = (*tabs)[model_.current_tab()].channel;
    }
  }
  // Another channel's list is shown for the first time here: where the
  // last one was scrolled says nothing about it.
  const bool other_list = channel != roster_channel_;
  roster_channel_ = channel;
  roster_syncing_ = true;
  table->reload_data();
  keep_spare_rows(*table);
  sync_roster_selection(model_.shown_row(remembered));
  roster_syncing_ = false;
  if (other_list) {
    restore_scroll(*scroll, {0, 0});
  } else if (follows_end(where)) {
    if (table->number_of_rows() > 0) table->scroll_row_to_visible(table->number_of_rows() - 1);
  } else {
    restore_scroll(*scroll, where.origin);
  }
}

void RosterController::reload_roster_rows(const std::vector<int>& rows) {
  RosterTable* table = roster.get();
  if (!table || rows.empty()) return;
  table->reload_rows(rows);
}

void RosterController::animate_roster_diff(const RosterRowChanges& rows) {
  RosterTable* table = roster.get();
  platform::ScrollView* scroll = roster_scroll_view.get();
  if (!table || !scroll) return;
  const ScrollSnapshot where = capture_scroll(*scroll);
  const std::optional<int> selection = model_.shown_row(remembered_member());

  roster_syncing_ = true;
  if (rows.reload) {
    table->reload_data();
    keep_spare_rows(*table);
    // The fade goes on the clip view, which shows exactly the table's
    // visible part: an alpha on the table itself would draw all of a long
    // roster off screen first, every frame of the fade.
    platform::View* shown = scroll->content_view();
    shown->set_alpha(0.78);
    animate_alpha(shown, {}, 1.0, 0.18);
  } else {
    if (!rows.removed.empty() || !rows.inserted.empty()) {
      table->begin_updates();
      if (!rows.removed.empty())
        table->remove_rows(rows.removed, platform::row_animation::slide_left | platform::row_animation::fade);
      if (!rows.inserted.empty())
        table->insert_rows(rows.inserted, platform::row_animation::slide_down | platform::row_animation::gap |
                                              platform::row_animation::fade);
      table->end_updates(0.24);
    }
    // Every kept row redraws its content, as a reload would draw it; only
    // the rows in view have anything to redraw, so this costs the view's
    // height, not the roster's length.
    std::vector<int> kept;
    for (int row : table->rows_with_views())
      if (!std::binary_search(rows.inserted.begin(), rows.inserted.end(), row)) kept.push_back(row);
    reload_roster_rows(kept);
  }
  sync_roster_selection(selection);
  roster_syncing_ = false;
  if (follows_end(where)) {
    if (table->number_of_rows() > 0) table->scroll_row_to_visible(table->number_of_rows() - 1);
  } else {
    restore_scroll(*scroll, where.origin);
  }
}

void RosterController::set_roster_focus(bool on) {
  roster_focused_ = on;
  if (platform::Box* frame = roster_focus_frame.get()) {
    frame->set_border_color(on ? platform::Color{0.2, 0.66, 0.94, 1} : platform::Color::clear());
    frame->set_border_width(on ? 2 : 0);
  }
}

void RosterController::table_focus_changed(bool on) {
  set_roster_focus(on);
  if (header_listener_) header_listener_->roster_header_stale();
}

void RosterController::focus_table() {
  if (window_ && roster) roster->setFocus(Qt::OtherFocusReason);
}

void RosterController::focus_roster() {
  if (!overlay_visible()) focus_table();
}

void RosterController::select_member(std::optional<std::uint32_t> member) { model_.select_member(member); }

void RosterController::apply_filter(QString text) {
  const WindowChanges changes = model_.set_roster_filter(std::move(text));
  if (changes.empty() && header_listener_) header_listener_->roster_header_stale();
  changes_.publish(changes);
}

void RosterController::type_filter(const QString& typed) {
  if (std::optional<QString> next = typed_roster_filter(model_.roster_filter(), typed)) apply_filter(std::move(*next));
}

QString RosterController::filter_text() const { return model_.roster_filter(); }

void RosterController::clear_filter() {
  apply_filter(QString());
  focus_table();
}

void RosterController::schedule_roster_flush(double seconds) {
  if (!roster_flush_timer_) {
    // The window's object parents the timer, so it goes with the window.
    WindowActions* actions = &actions_;
    roster_flush_timer_ = new QTimer(actions);
    roster_flush_timer_->setSingleShot(true);
    roster_flush_timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(roster_flush_timer_, &QTimer::timeout, actions, [this] { flush_waiting_lists(); });
  }
  roster_flush_timer_->start(std::chrono::milliseconds(std::llround(seconds * 1000)));
}

bool RosterController::flush_may_run() {
  const FlushDeferral deferral =
      flush_deferral(pointer_over_roster_, roster_flush_deferred_since_, std::chrono::steady_clock::now());
  if (deferral.wait) {
    // Rows must not move under the pointer.
    roster_flush_deferred_since_ = deferral.since;
    schedule_roster_flush(FlushDeferral::kStep);
    return false;
  }
  roster_flush_deferred_since_.reset();
  return true;
}

void RosterController::flush_waiting_lists() {
  if (flush_may_run()) changes_.publish(model_.flush_rosters());
}

void RosterController::cancel_roster_flush() {
  if (roster_flush_timer_) roster_flush_timer_->stop();
  roster_flush_deferred_since_.reset();
}

void RosterController::window_changed(const WindowChanges& changes) {
  using C = WindowChange;
  bool reload = false;
  for (const WindowChange& change : changes) {
    if (const auto* waiting = change.as<C::RosterWaiting>()) {
      schedule_roster_flush(waiting->seconds);
    } else if (const auto* replaced = change.as<C::RosterReplaced>()) {
      animate_roster_diff(replaced->rows);
    } else if (const auto* filtered = change.as<C::RosterFiltered>()) {
      animate_roster_diff(filtered->rows);
    } else if (change.as<C::TabInserted>() || change.as<C::TabRekeyed>() || change.as<C::TabRemoved>() ||
               change.as<C::CurrentTabChanged>() || change.as<C::ChannelViewsStale>() || change.as<C::StageChanged>()) {
      // Another channel's members, or the same ones drawn afresh.
      reload = true;
    }
  }
  if (reload) reload_roster();
}

void RosterController::overlay_opening() {
  hide_roster_tooltip();
  if (roster) roster->setEnabled(false);
}

void RosterController::overlays_all_closed() {
  if (roster) roster->setEnabled(true);
}

}  // namespace app::desktop
