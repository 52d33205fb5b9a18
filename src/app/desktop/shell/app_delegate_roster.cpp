// The roster column's names on the delegate: the table's data source, its
// buttons' and timers' targets, and the filter and flush, which change the
// chat model before the roster controller moves the rows.
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/model/roster_rules.hpp"
#include "app/desktop/shell/app_delegate.hpp"

namespace app::desktop {

const std::vector<std::uint32_t>& AppDelegate::visible_roster_ids() const { return roster_.visible_roster_ids(); }
void AppDelegate::reload_roster() { roster_.reload_roster(); }
void AppDelegate::sync_roster_selection(std::optional<int> row) { roster_.sync_roster_selection(row); }
void AppDelegate::animate_roster_diff(const RosterRowChanges& rows) { roster_.animate_roster_diff(rows); }
void AppDelegate::reload_roster_rows(const std::vector<int>& rows) { roster_.reload_roster_rows(rows); }

int AppDelegate::number_of_rows(platform::TableView& table) { return roster_.number_of_rows(table); }
platform::View* AppDelegate::view_for_row(platform::TableView& table, int row) {
  return roster_.view_for_row(table, row);
}
void AppDelegate::selection_did_change(platform::TableView& table) { roster_.selection_did_change(table); }
void AppDelegate::select_roster_member(std::optional<std::uint32_t> member) { state_->model.select_member(member); }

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
  roster_.set_roster_focus(on);
  update_channel_header();
}

void AppDelegate::clearRosterFilter(platform::View*) {
  apply_roster_filter(QString());
  roster_.focus_table();
}

void AppDelegate::focusRoster(platform::View*) {
  if (!any_overlay_visible()) roster_.focus_table();
}

void AppDelegate::schedule_roster_flush(double seconds) { roster_.schedule_roster_flush(seconds); }

void AppDelegate::flushRosterUpdates(platform::View*) {
  if (roster_.flush_may_run()) apply_window_changes(state_->model.flush_rosters());
}

void AppDelegate::poll_pointer() {
  roster_.poll_pointer([this](platform::Point p) { return user_handle_at_point(p); });
}
bool AppDelegate::pointer_poll_pending() const { return roster_.pointer_poll_pending(); }
void AppDelegate::track_roster_hover(std::uint32_t member, platform::View* row) {
  roster_.track_roster_hover(member, row);
}
void AppDelegate::track_transcript_hover(std::uint32_t member, platform::Rect anchor) {
  roster_.track_transcript_hover(member, anchor);
}
void AppDelegate::schedule_roster_tooltip(PendingTooltip tooltip) {
  roster_.schedule_roster_tooltip(std::move(tooltip));
}
void AppDelegate::build_roster_tooltip(PendingTooltip tooltip) { roster_.build_roster_tooltip(std::move(tooltip)); }
void AppDelegate::position_roster_tooltip(platform::Rect anchor) { roster_.position_roster_tooltip(anchor); }
void AppDelegate::cancel_roster_tooltip() { roster_.cancel_roster_tooltip(); }
void AppDelegate::hide_roster_tooltip() { roster_.hide_roster_tooltip(); }
void AppDelegate::showPendingTooltip(platform::View*) { roster_.show_pending_tooltip(); }

}  // namespace app::desktop
