// The roster column: the member table, its type-to-filter text and focus,
// the selection remembered per tab, and the coalesced member lists.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

#include "app/desktop/controls/animation_helpers.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/roster/member_views.hpp"
#include "app/desktop/model/roster_rules.hpp"
#include "app/desktop/roster/roster_table.hpp"

namespace app::desktop {
namespace {

// A roster keeps to its end only for a reader who scrolled it there: one
// not scrolled at all (a new list, an empty one, one that fits) stays at
// its top as members come.
bool follows_end(const ScrollSnapshot& where) { return where.pinned && !where.at_start; }

}  // namespace

const std::vector<std::uint32_t>& AppDelegate::visible_roster_ids() const { return state_->model.shown_members().ids; }

int AppDelegate::number_of_rows(platform::TableView&) { return int(state_->model.shown_members().ids.size()); }

platform::View* AppDelegate::view_for_row(platform::TableView& table, int row) {
  AppDelegateState& s = *state_;
  const double visible = table.visible_rect().width;
  const double w = std::min(288.0, visible > 0 ? visible : table.frame().width);
  const std::optional<chat::ChatUser> member = s.model.shown_member(row);
  if (!member) return nullptr;
  ImageRef portrait;
  if (member->avatar)
    portrait = cached_image(*s.portraits.borrow_mut(), member->avatar->table_id, member->avatar->offset);
  const bool selected = table.selected_row() == row;
  auto* view = new RosterRow(this, {0, 0, w, 52});
  view->selected = selected;
  view->set_selection(fill_roster_row(view, w, s.assets, std::move(portrait), *member, selected));
  return view;
}

void AppDelegate::selection_did_change(platform::TableView& table) {
  AppDelegateState& s = *state_;
  if (s.roster_syncing || !s.roster) return;
  const int row = table.selected_row();
  std::optional<std::uint32_t> id;
  if (row >= 0) {
    const std::vector<std::uint32_t>& ids = visible_roster_ids();
    if (std::size_t(row) < ids.size()) id = ids[std::size_t(row)];
  }
  s.model.select_member(id);
  // Every row in view redraws, so each selection box follows.
  if (const int count = table.number_of_rows(); count > 0) {
    std::vector<int> rows(std::size_t(count), 0);
    std::iota(rows.begin(), rows.end(), 0);
    table.reload_rows(rows);
  }
}

void AppDelegate::sync_roster_selection(std::optional<int> row) {
  AppDelegateState& s = *state_;
  RosterTable* table = s.roster.get();
  if (!table) return;
  if (row) {
    table->select_row(*row);
    table->reload_rows({*row});
    return;
  }
  table->select_row(-1);
  s.model.select_member(std::nullopt);
}

void AppDelegate::reload_roster() {
  AppDelegateState& s = *state_;
  RosterTable* table = s.roster.get();
  platform::ScrollView* scroll = s.roster_scroll_view.get();
  if (!table || !scroll) return;
  const ScrollSnapshot where = capture_scroll(*scroll);
  std::optional<std::uint32_t> remembered;
  std::optional<chat::ChatChannel> channel;
  {
    const auto tabs = s.model.tabs();
    if (s.model.current_tab() < tabs->size()) {
      remembered = (*tabs)[s.model.current_tab()].selected_member;
      channel = (*tabs)[s.model.current_tab()].channel;
    }
  }
  // Another channel's list is shown for the first time here: where the
  // last one was scrolled says nothing about it.
  const bool other_list = channel != s.roster_channel;
  s.roster_channel = channel;
  s.roster_syncing = true;
  table->reload_data();
  sync_roster_selection(s.model.shown_row(remembered));
  s.roster_syncing = false;
  if (other_list) {
    restore_scroll(*scroll, {0, 0});
  } else if (follows_end(where)) {
    if (table->number_of_rows() > 0) table->scroll_row_to_visible(table->number_of_rows() - 1);
  } else {
    restore_scroll(*scroll, where.origin);
  }
}

void AppDelegate::reload_roster_rows(const std::vector<int>& rows) {
  RosterTable* table = state_->roster.get();
  if (!table || rows.empty()) return;
  table->reload_rows(rows);
}

void AppDelegate::animate_roster_diff(const RosterRowChanges& rows) {
  AppDelegateState& s = *state_;
  RosterTable* table = s.roster.get();
  platform::ScrollView* scroll = s.roster_scroll_view.get();
  if (!table || !scroll) return;
  const ScrollSnapshot where = capture_scroll(*scroll);
  std::optional<std::uint32_t> remembered;
  {
    const auto tabs = s.model.tabs();
    if (s.model.current_tab() < tabs->size()) remembered = (*tabs)[s.model.current_tab()].selected_member;
  }
  const std::optional<int> selection = s.model.shown_row(remembered);

  s.roster_syncing = true;
  if (rows.reload) {
    table->reload_data();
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
  s.roster_syncing = false;
  if (follows_end(where)) {
    if (table->number_of_rows() > 0) table->scroll_row_to_visible(table->number_of_rows() - 1);
  } else {
    restore_scroll(*scroll, where.origin);
  }
}

void AppDelegate::apply_roster_filter(QString text) {
  const WindowChanges changes = state_->model.set_roster_filter(std::move(text));
  if (changes.empty()) update_channel_header();
  // A long roster is scanned once per keystroke: the header's count and the
  // table's rows come from the model's one scan.
  apply_window_changes(changes);
}

void AppDelegate::type_roster_filter(const QString& typed) {
  const QString current = state_->model.roster_filter();
  if (std::optional<QString> next = typed_roster_filter(current, typed)) apply_roster_filter(std::move(*next));
}

QString AppDelegate::roster_filter_text() const { return state_->model.roster_filter(); }

void AppDelegate::set_roster_focus(bool on) {
  state_->roster_focused = on;
  if (platform::Box* frame = state_->roster_focus_frame.get()) {
    frame->set_border_color(on ? platform::Color{0.2, 0.66, 0.94, 1} : platform::Color::clear());
    frame->set_border_width(on ? 2 : 0);
  }
  update_channel_header();
}

void AppDelegate::clearRosterFilter(platform::View*) {
  apply_roster_filter(QString());
  if (state_->window && state_->roster) state_->roster->setFocus(Qt::OtherFocusReason);
}

void AppDelegate::focusRoster(platform::View*) {
  if (!any_overlay_visible() && state_->window && state_->roster) state_->roster->setFocus(Qt::OtherFocusReason);
}

void AppDelegate::schedule_roster_flush(double seconds) {
  AppDelegateState& s = *state_;
  if (!s.roster_flush_timer) {
    s.roster_flush_timer = new QTimer(this);
    s.roster_flush_timer->setSingleShot(true);
    s.roster_flush_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(s.roster_flush_timer, &QTimer::timeout, this,
                     [this] { perform(Action::flushRosterUpdates, nullptr); });
  }
  s.roster_flush_timer->start(std::chrono::milliseconds(std::llround(seconds * 1000)));
}

void AppDelegate::flushRosterUpdates(platform::View*) {
  AppDelegateState& s = *state_;
  const FlushDeferral deferral =
      flush_deferral(s.pointer_over_roster, s.roster_flush_deferred_since, std::chrono::steady_clock::now());
  if (deferral.wait) {
    // Rows must not move under the pointer.
    s.roster_flush_deferred_since = deferral.since;
    schedule_roster_flush(FlushDeferral::kStep);
    return;
  }
  s.roster_flush_deferred_since.reset();
  apply_window_changes(s.model.flush_rosters());
}

}  // namespace app::desktop
