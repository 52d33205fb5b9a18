// The join dialog: searching channels and groups, moving through the list
// and joining one.
#include <QTimer>

#include <chrono>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/controls/palette.hpp"
#include "app/desktop/settings/settings.hpp"

namespace app::desktop {

namespace {
const platform::Color kRestingBorder = palette::resting_border;
const platform::Color kFocusedBorder = palette::accent_line;

using SearchClock = join::SearchSchedule::Clock;

// A one-shot timer of the delegate that runs `action`; it deletes itself
// after firing or when stopped by the caller.
QTimer* one_shot(AppDelegate* delegate, std::chrono::milliseconds delay, Action action) {
  // The delegate is both parent and connection context, so a timer still pending when the delegate
  // is destroyed goes with it and does not call into it.
  auto* timer = new QTimer(delegate);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, delegate, [delegate, timer, action] {
    // The timer is still emitting its signal here, so it is deleted later, from the event loop.
    // Slots that point at it are not cleared here; the action's own method does that first.
    timer->deleteLater();
    delegate->perform(action, nullptr);
  });
  // A due time already past gives a negative delay, which becomes 0 and fires on the next turn of
  // the event loop.
  timer->start(std::max(delay, std::chrono::milliseconds(0)));
  return timer;
}

// Does nothing to an empty slot. Clearing the slot at once matters because the deferred deletion
// leaves the timer alive for a while, and a filled slot reads as a pending timer.
void stop_timer(QPointer<QTimer>& slot) {
  if (QTimer* timer = slot.data()) {
    timer->stop();
    timer->deleteLater();
  }
  slot = nullptr;
}

}  // namespace

// Tries the name known in this session, then the saved one, then the general display name. An
// empty name counts as none at either of the first two steps.
std::string AppDelegate::channel_title(const chat::ChatChannel& channel) const {
  if (const auto* club = std::get_if<chat::ChatChannel::Club>(&channel.value)) {
    const std::map<std::uint32_t, GroupName>& names = state_->social.group_names();
    if (auto it = names.find(club->club_id); it != names.end() && !it->second.name.empty()) return it->second.name;
    // Before this session has named the group, the name it had last time
    // keeps a restored tab and its lines alike.
    const auto saved = saved_group_names(defaults_);
    if (auto it = saved.find(club->club_id); it != saved.end() && !it->second.empty()) return it->second;
  }
  return channel_display_name(channel);
}

QString AppDelegate::join_search_text() const {
  const platform::TextField* field = state_->join_field.get();
  return field ? field->text().trimmed() : QString();
}

void AppDelegate::show_join_channel() {
  AppDelegateState& s = *state_;
  const OverlayViews& o = s.overlay(OverlayKind::Join);
  // A dialog that is already open is left alone, so a second request does not wipe the typed text
  // or the selection.
  if (!o.overlay || !o.dimmer || !o.modal || !o.overlay->hidden()) return;
  if (s.join_field) s.join_field->set_text(QString());
  s.join_selection = 0;
  render_join_list();
  present_overlay(OverlayKind::Join, false);
  if (s.window && s.join_field) s.join_field->focus();
}

void AppDelegate::close_join_channel() {
  AppDelegateState& s = *state_;
  // The border is reset before the check below, so it returns to rest even when the overlay's
  // views are gone.
  if (platform::Box* surround = s.join_field_surround.get()) {
    surround->set_border_color(kRestingBorder);
    surround->set_border_width(1);
  }
  const OverlayViews& o = s.overlay(OverlayKind::Join);
  if (!o.overlay || !o.dimmer || !o.modal) return;
  connection().stop_progress();
  // The field keeps its text and a scheduled search still goes out.
  dismiss_overlay(OverlayKind::Join, false);
}

void AppDelegate::confirm_join() {
  AppDelegateState& s = *state_;
  join::JoinChoice choice;
  {
    // The choice is made while rows and tabs are borrowed, and the borrows end with this block.
    // Closing the dialog and acting on the choice come after it, because acting can change the
    // tabs.
    const auto rows = s.join_rows.borrow();
    const auto tabs = s.model.tabs();
    choice = join::choose_join(*rows, s.join_selection, *tabs, s.model.connected());
  }
  close_join_channel();
  act_on_join_choice(choice);
}

// Judges a typed name by the tabs and the connection, without the dialog's rows. True means a tab
// was switched to or opened; it stays true for an opened tab even when the join command could not
// be sent.
bool AppDelegate::join_typed_channel(const std::string& text) {
  AppDelegateState& s = *state_;
  join::JoinChoice choice;
  {
    const auto tabs = s.model.tabs();
    choice = join::choose_typed_join(text, *tabs, s.model.connected());
  }
  act_on_join_choice(choice);
  return choice.kind == join::JoinChoice::Kind::Switch || choice.kind == join::JoinChoice::Kind::Open;
}

// Carries out a choice from either the dialog or typed text. Refusals and the tab limit become
// error lines in the transcript, while Nothing and Offline end silently. Only Open goes on past
// the switch.
void AppDelegate::act_on_join_choice(const join::JoinChoice& choice) {
  AppDelegateState& s = *state_;
  using Kind = join::JoinChoice::Kind;
  switch (choice.kind) {
    case Kind::Nothing:
    case Kind::Offline: return;
    case Kind::Refused:
      append_transcript_entry(std::nullopt, TranscriptBody::Error{std::string(join::kRefusedNameText)});
      return;
    case Kind::Limit: append_transcript_entry(std::nullopt, TranscriptBody::Error{join::tab_limit_text()}); return;
    case Kind::Switch: {
      // Both the comparison and the snapshot must precede show_tab, which changes the current tab
      // and so what the transcript shows. Choosing the tab already in front still applies the
      // model's changes but skips the fades.
      const bool other = choice.tab != s.model.current_tab();
      std::vector<QPointer<platform::View>> snapshots;
      if (other) snapshots = snapshot_transcript();
      apply_window_changes(s.model.show_tab(choice.tab));
      if (other) {
        fade_in_channel_views();
        cross_fade_channel(snapshots);
      }
      return;
    }
    case Kind::Open: break;
  }
  const std::string title = channel_title(choice.channel);
  const std::string time = format_receive_time();
  // The old transcript is captured before the new tab replaces it, so that the cross-fade has
  // something to fade from.
  const auto snapshots = snapshot_transcript();
  apply_window_changes(s.model.open_joining_tab(choice.channel, title, time, std::chrono::steady_clock::now()));
  fade_in_channel_views();
  cross_fade_channel(snapshots);
  // The tab is opened before the command goes out, so a failed send is reported after the tab
  // exists, and the tab is not removed here.
  if (!send_command(connection::ClientCommand::JoinChannel{choice.channel}))
    append_transcript_entry(std::nullopt, TranscriptBody::Error{"The network worker is no longer available."});
}

void AppDelegate::beginJoin(platform::View*) {
  // The dialog does not open on top of another overlay.
  if (any_overlay_visible()) return;
  show_join_channel();
}

void AppDelegate::showJoinChannel(platform::View* sender) { beginJoin(sender); }

void AppDelegate::closeJoinChannel(platform::View*) { close_join_channel(); }

void AppDelegate::confirmJoin(platform::View*) { confirm_join(); }

void AppDelegate::selectJoinRow(platform::View* sender) {
  AppDelegateState& s = *state_;
  // The sender's tag is its row index. Negative tags are turned down before the cast, which would
  // make them huge, and an index past the current rows is ignored.
  if (!sender || sender->tag() < 0) return;
  const auto index = std::size_t(sender->tag());
  if (index >= s.join_rows.borrow()->size()) return;
  // A click on the selected row joins it, so a double click on another
  // row selects it and joins.
  if (index == s.join_selection) {
    confirm_join();
    return;
  }
  s.join_selection = index;
  render_join_list();
}

void AppDelegate::runGroupSearch(platform::View*) {
  AppDelegateState& s = *state_;
  // The timer that fired deletes itself, so the slot is emptied first and can then take a new
  // timer.
  s.group_search_timer = nullptr;
  const auto now = SearchClock::now();
  if (!s.group_search.take_due(now)) {
    // A timer that fires a little early waits out the rest.
    if (const auto due = s.group_search.due())
      s.group_search_timer =
          one_shot(this, std::chrono::ceil<std::chrono::milliseconds>(*due - now), Action::runGroupSearch);
    return;
  }
  // The text is read when the search runs, not when it was scheduled. The minimum is 3 bytes of
  // UTF-8, not 3 characters, so "éa" is long enough and "ab" is not.
  const QByteArray text = join_search_text().toUtf8();
  if (text.size() >= 3) send_command(connection::ClientCommand::SearchGroups{text.toStdString()});
}

void AppDelegate::schedule_join_redraw() {
  AppDelegateState& s = *state_;
  // Requests made while a redraw is pending share it. The timer is not restarted, so a steady
  // stream of requests still gets a redraw about every 50 ms.
  if (s.join_redraw_timer) return;
  s.join_redraw_timer = one_shot(this, std::chrono::milliseconds(50), Action::redrawJoin);
}

void AppDelegate::redrawJoin(platform::View*) {
  AppDelegateState& s = *state_;
  // Emptied even when the dialog is hidden, as a filled slot would block every later redraw. A
  // hidden list needs no drawing, since show_join_channel renders it on opening.
  s.join_redraw_timer = nullptr;
  const OverlayViews& o = s.overlay(OverlayKind::Join);
  if (o.overlay && !o.overlay->hidden()) render_join_list();
}

void AppDelegate::controlTextDidBeginEditing(platform::View* sender) {
  AppDelegateState& s = *state_;
  if (sender && sender == s.join_field.get()) {
    if (s.join_field_surround) {
      s.join_field_surround->set_border_color(kFocusedBorder);
      s.join_field_surround->set_border_width(2);
    }
    return;
  }
  // Any sender other than the join field, null included, is taken to be the composer.
  set_composer_focused(true);
}

void AppDelegate::controlTextDidEndEditing(platform::View* sender) {
  AppDelegateState& s = *state_;
  if (sender && sender == s.join_field.get()) {
    if (s.join_field_surround) {
      s.join_field_surround->set_border_color(kRestingBorder);
      s.join_field_surround->set_border_width(1);
    }
    return;
  }
  set_composer_focused(false);
}

void AppDelegate::controlTextDidChange(platform::View* sender) {
  AppDelegateState& s = *state_;
  if (!sender || sender != s.join_field.get()) return;
  // New text can change the rows, so the selection returns to the first one. The pending search is
  // stopped as well, so each edit starts the wait afresh.
  s.join_selection = 0;
  stop_timer(s.group_search_timer);
  const auto bytes = std::size_t(join_search_text().toUtf8().size());
  if (s.group_search.typed(bytes, SearchClock::now()))
    s.group_search_timer = one_shot(this, join::SearchSchedule::kWait, Action::runGroupSearch);
  else
    // The list is drawn below either way.
    (void)s.social.clear_search_results();
  render_join_list();
}

// Handles keys for the join field only; true tells the caller that the key was used up.
bool AppDelegate::control_text_command(platform::View* field, platform::TextCommand command) {
  AppDelegateState& s = *state_;
  if (!field || field != s.join_field.get()) return false;
  auto move = [&](int step) {
    // The borrow ends with this statement, before render_join_list runs. An empty list leaves the
    // selection untouched.
    const std::size_t rows = s.join_rows.borrow()->size();
    if (rows == 0) return;
    s.join_selection = join::move_selection(s.join_selection, step, rows);
    render_join_list();
  };
  switch (command) {
    case platform::TextCommand::MoveUp: move(-1); return true;
    case platform::TextCommand::MoveDown:
    // Tab steps down the list like the down arrow, and returning true marks it handled even when
    // there are no rows.
    case platform::TextCommand::InsertTab: move(+1); return true;
    case platform::TextCommand::InsertNewline: confirm_join(); return true;
    case platform::TextCommand::CancelOperation: close_join_channel(); return true;
  }
  return false;
}

}  // namespace app::desktop
