// The roster column: the member table, its type-to-filter text and focus.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/desktop/app_delegate.hpp"
#include "app/desktop/roster_table.hpp"

namespace app::desktop {
namespace {

// The filter text holds at most this many characters.
constexpr qsizetype kFilterLimit = 64;

// Covers the control characters below 0x20 as well as 0x7F to 0x9F: tab (0x09) and escape (0x1B)
// are refused, while é (0xE9) passes.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

void AppDelegate::apply_roster_filter(QString text) {
  // Compared in a statement of its own, so the shared borrow has ended before the text is borrowed
  // for writing below.
  const bool same = *state_->roster_filter.borrow() == text;
  if (same) {
    update_channel_header();
    return;
  }
  *state_->roster_filter.borrow_mut() = std::move(text);
  reload_roster();
}

// Works on whole code points rather than UTF-16 units, so an emoji made of two units counts as one
// character and the cut at the limit cannot split it. Control characters are left out before the
// length is checked.
void AppDelegate::type_roster_filter(const QString& typed) {
  QString current = *state_->roster_filter.borrow();
  std::u32string points = current.toStdU32String();
  if (qsizetype(points.size()) >= kFilterLimit) return;
  for (char32_t c : typed.toStdU32String())
    if (!is_control(c)) points.push_back(c);
  // With 62 characters present and 5 typed, the 67 are cut back to 64: the first two typed
  // characters stay and the rest are dropped.
  if (qsizetype(points.size()) > kFilterLimit) points.resize(std::size_t(kFilterLimit));
  apply_roster_filter(QString::fromStdU32String(points));
}

void AppDelegate::set_roster_focus(bool on) {
  state_->roster_focused = on;
  if (platform::Box* frame = state_->roster_focus_frame.get()) {
    frame->set_border_color(on ? platform::Color{0.2, 0.66, 0.94, 1} : platform::Color::clear());
    frame->set_border_width(on ? 2 : 0);
  }
}

// The flag is true just while reload_data runs, so code reached from inside the reload can tell it
// from a user's action.
void AppDelegate::reload_roster() {
  state_->roster_reloading = true;
  if (RosterTable* roster = state_->roster.get()) roster->reload_data();
  state_->roster_reloading = false;
}

void AppDelegate::hide_roster_tooltip() { state_->tooltip_phase = 2; }

void AppDelegate::clearRosterFilter(platform::View*) {
  apply_roster_filter(QString());
  // Clicking the clear button may take the focus from the table; giving it back lets the player go
  // on typing a filter.
  if (state_->roster) state_->roster->setFocus(Qt::OtherFocusReason);
}

void AppDelegate::focusRoster(platform::View*) {
  if (!any_overlay_visible() && state_->roster) state_->roster->setFocus(Qt::OtherFocusReason);
}

// One single-shot timer is created on first use and then reused. Starting it while it runs begins
// the wait anew, so a later call replaces the earlier deadline instead of adding a second flush.
// 0.25 seconds becomes 250 ms.
void AppDelegate::schedule_roster_flush(double seconds) {
  AppDelegateState& s = *state_;
  if (!s.roster_flush_timer) {
    s.roster_flush_timer = new QTimer(this);
    s.roster_flush_timer->setSingleShot(true);
    QObject::connect(s.roster_flush_timer, &QTimer::timeout, this,
                     [this] { perform(Action::flushRosterUpdates, nullptr); });
  }
  s.roster_flush_timer->start(std::chrono::milliseconds(std::llround(seconds * 1000)));
}

void AppDelegate::flushRosterUpdates(platform::View*) {
  AppDelegateState& s = *state_;
  const std::map<std::uint8_t, PendingRoster> lists = s.roster_updates.borrow_mut()->take();
  bool current_changed = false;
  {
    // The exclusive borrow ends with this block; the header updates below borrow the tabs again
    // and must not meet it.
    auto tabs = s.tabs.borrow_mut();
    for (const auto& [index, list] : lists) {
      const auto tab = std::find_if(tabs->begin(), tabs->end(), [&](const ChannelTab& t) { return t.slot == index; });
      // A list whose slot no longer belongs to a tab is dropped.
      if (tab == tabs->end()) continue;
      tab->members = list.members;
      tab->roster_complete = list.complete;
      // The slot and the tab's position are different numbers: a list for slot 4 held by the third
      // tab counts as current when current_tab is 2. Other tabs store their members without a
      // redraw.
      current_changed |= std::size_t(tab - tabs->begin()) == s.current_tab;
    }
  }
  // The roster's own animated update of its rows comes with the roster;
  // until then the table reloads.
  if (!current_changed) return;
  update_channel_header();
  reload_roster();
  update_channel_header_image();
}

void AppDelegate::showPendingTooltip(platform::View*) {
  // Member tooltips come with the chat window's roster.
}

int AppDelegate::number_of_rows(platform::TableView&) {
  // Rows come with the member lists of the chat window.
  return 0;
}

platform::View* AppDelegate::view_for_row(platform::TableView&, int) { return nullptr; }

void AppDelegate::selection_did_change(platform::TableView&) {}

}  // namespace app::desktop
