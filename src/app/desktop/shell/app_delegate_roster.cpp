// The roster column's names on the delegate: the table's data source, its
// buttons' and timers' targets; the roster controller does the work.
#include "app/desktop/shell/app_delegate.hpp"

namespace app::desktop {

int AppDelegate::number_of_rows(platform::TableView& table) { return roster_.number_of_rows(table); }
platform::View* AppDelegate::view_for_row(platform::TableView& table, int row) {
  return roster_.view_for_row(table, row);
}
void AppDelegate::selection_did_change(platform::TableView& table) { roster_.selection_did_change(table); }
void AppDelegate::select_roster_member(std::optional<std::uint32_t> member) { roster_.select_member(member); }
void AppDelegate::apply_roster_filter(QString text) { roster_.apply_filter(std::move(text)); }
void AppDelegate::type_roster_filter(const QString& typed) { roster_.type_filter(typed); }
QString AppDelegate::roster_filter_text() const { return roster_.filter_text(); }
void AppDelegate::set_roster_focus(bool on) { roster_.table_focus_changed(on); }
void AppDelegate::clearRosterFilter(platform::View*) { roster_.clear_filter(); }
void AppDelegate::focusRoster(platform::View*) { roster_.focus_roster(); }
void AppDelegate::flushRosterUpdates(platform::View*) { roster_.flush_waiting_lists(); }
void AppDelegate::showPendingTooltip(platform::View*) { roster_.show_pending_tooltip(); }

}  // namespace app::desktop
