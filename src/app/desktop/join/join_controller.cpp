/*
 * Runs the join dialog from opening to a confirmed row. Typing resets the selection, restarts the
 * wait of a group search and redraws the list. Confirming turns the selected row into a
 * JoinChoice, closes the dialog and then carries the choice out through the model, the change
 * dispatcher and the command sender. Clicks, arrow keys and typing share one selection index, and
 * a change to it is followed by render_join_list. The search and redraw timers are parented to the
 * window's actions object but call back into this controller, so it has to outlive them.
 */
#include "app/desktop/join/join_controller.hpp"
#include "app/desktop/model/receive_time.hpp"
#include "app/desktop/model/chat_window_model.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <variant>

#include "app/desktop/connection/connection_controller.hpp"
#include "app/desktop/controls/palette.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/model/social_model.hpp"
#include "app/desktop/overlays/overlay_controller.hpp"

namespace app::desktop {

namespace {

// build_join_dialog gives the surround the same resting colour, so the two places have to agree.
const platform::Color kRestingBorder = palette::resting_border;
const platform::Color kFocusedBorder = palette::accent_line;

using SearchClock = join::SearchSchedule::Clock;

// A one-shot timer that runs `step`; it deletes itself after firing or
// when stopped by the caller. The window's object parents it, so it goes
// with the window.
QTimer* one_shot(WindowActions* actions, std::chrono::milliseconds delay, std::function<void()> step) {
  auto* timer = new QTimer(actions);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  // Deletion is only queued here, so the timer and the captured `step` stay alive while `step`
  // runs. With `actions` as the context object, the callback cannot run after that object is gone.
  QObject::connect(timer, &QTimer::timeout, actions, [timer, step = std::move(step)] {
    timer->deleteLater();
    step();
  });
  // A due time already past gives a negative delay; raised to 0, it fires on the next pass of the
  // event loop.
  timer->start(std::max(delay, std::chrono::milliseconds(0)));
  return timer;
}

// Stopping comes before the queued deletion so that no timeout arrives in between. A timer already
// destroyed reads as null through the QPointer, so calling this on an empty slot does nothing.
void stop_timer(QPointer<QTimer>& slot) {
  if (QTimer* timer = slot.data()) {
    timer->stop();
    timer->deleteLater();
  }
  slot = nullptr;
}

}  // namespace

// Everything is kept by reference and has to outlive the controller. `window` refers to the Piece,
// not to the window in it, so a window set later is seen too.
JoinController::JoinController(WindowActions& actions, ChatWindowModel& model, const AppAssets& assets,
                               const Piece<ModalWindow>& window, OverlayController& overlays,
                               ConnectionController& connection, ChangeDispatcher& changes,
                               connection::CommandSender& commands, const TimeFormatter& clock, JoinListener& chat)
    : actions_(actions),
      model_(model),
      assets_(assets),
      window_(window),
      overlays_(overlays),
      connection_(connection),
      changes_(changes),
      commands_(commands),
      clock_(clock),
      chat_(chat) {}

void JoinController::begin_join() {
  if (overlays_.any_visible()) return;
  show_join_channel();
}

void JoinController::show_join_channel() {
  const OverlayViews& o = overlays_.views(OverlayKind::Join);
  // An open dialog also ends the call here, before start() could wipe the text being typed.
  if (!o.overlay || !o.dimmer || !o.modal || !o.overlay->hidden()) return;
  start();
  overlays_.present(OverlayKind::Join, false);
  focus_field();
}

void JoinController::close_join_channel() {
  rest_field();
  const OverlayViews& o = overlays_.views(OverlayKind::Join);
  if (!o.overlay || !o.dimmer || !o.modal) return;
  connection_.stop_progress();
  // The field keeps its text and a scheduled search still goes out.
  overlays_.dismiss(OverlayKind::Join, false);
}

void JoinController::confirm_join() {
  // The choice is taken before closing and holds its own channel and tab index, so nothing that
  // closing does to the rows changes what is joined. With Nothing or Offline the dialog still
  // closes and no more happens.
  const join::JoinChoice chosen = choice(model_.connected());
  close_join_channel();
  act_on_join_choice(chosen);
}

void JoinController::select_join_row(const platform::View* sender) {
  // A click on the selected row joins it, so a double click on another
  // row selects it and joins.
  if (sender && select_row(sender->tag())) confirm_join();
}

bool JoinController::join_typed_channel(const std::string& text) {
  join::JoinChoice chosen;
  {
    // `tabs` goes out of scope with this block, before act_on_join_choice lets the model change
    // its tabs.
    const auto tabs = model_.tabs();
    chosen = join::choose_typed_join(text, *tabs, model_.connected());
  }
  act_on_join_choice(chosen);
  return chosen.kind == join::JoinChoice::Kind::Switch || chosen.kind == join::JoinChoice::Kind::Open;
}

void JoinController::refuse(join::Refusal refusal) { changes_.publish(model_.refuse_join(refusal, clock_.now())); }

void JoinController::act_on_join_choice(const join::JoinChoice& chosen) {
  using Kind = join::JoinChoice::Kind;
  switch (chosen.kind) {
    case Kind::Nothing:
    case Kind::Offline: return;
    case Kind::Refused: refuse(join::Refusal::ControlCharacter); return;
    case Kind::Limit: refuse(join::Refusal::TabLimit); return;
    case Kind::Switch: {
      const auto show = [&] { changes_.publish(model_.show_tab(chosen.tab)); };
      // A tab that is already current is still shown through the model, but without a fade, as the
      // picture would fade to the same tab.
      if (chosen.tab != model_.current_tab())
        chat_.cross_fade_tabs(show);
      else
        show();
      return;
    }
    case Kind::Open: break;
  }
  const std::string title = model_.channel_title(chosen.channel);
  const std::string time = clock_.now();
  // The lambda refers to locals, so cross_fade_tabs has to run it before returning.
  chat_.cross_fade_tabs([&] {
    changes_.publish(model_.open_joining_tab(chosen.channel, title, time, std::chrono::steady_clock::now()));
  });
  // The waiting tab is opened before the request goes out, so when sending fails the refusal lands
  // in that new tab.
  if (!commands_.send(connection::ClientCommand::JoinChannel{chosen.channel}).has_value())
    refuse(join::Refusal::NetworkGone);
}

void JoinController::run_group_search() {
  if (const std::optional<std::string> text = take_due_search())
    (void)commands_.send(connection::ClientCommand::SearchGroups{*text});
}

void JoinController::redraw_join() {
  // The fired timer lives on until its queued deletion. Were the slot not cleared,
  // schedule_join_redraw would take it for a pending one and drop the next request. This is needed
  // with the dialog hidden as well.
  join_redraw_fired();
  const OverlayViews& o = overlays_.views(OverlayKind::Join);
  if (o.overlay && !o.overlay->hidden()) render_join_list();
}

void JoinController::text_did_change(const platform::View* field) {
  if (!field || field != join_field.get()) return;
  // The list is drawn below either way.
  if (!search_typed()) (void)model_.social().clear_search_results();
  // Drawn last, when the selection is back at 0 and a text too short to search has emptied the old
  // results. The changes returned by that clearing can be dropped because this redraw covers them.
  render_join_list();
}

void JoinController::apply(const SocialChanges& changes) {
  namespace sc = social_change;
  // A flag rather than a direct redraw, so several result changes in one batch draw the list once.
  bool results = false;
  for (const SocialChange& change : changes) {
    if (std::holds_alternative<sc::GroupNamed>(change))
      schedule_join_redraw();
    else if (std::holds_alternative<sc::SearchResultsChanged>(change))
      results = true;
  }
  if (results) render_join_list();
}

QString JoinController::join_search_text() const {
  const platform::TextField* field = join_field.get();
  return field ? field->text().trimmed() : QString();
}

// A search still waiting is not stopped here. take_due_search reads the field when the timer
// fires, finds it empty and sends nothing.
void JoinController::start() {
  if (join_field) join_field->set_text(QString());
  join_selection = 0;
  render_join_list();
}

void JoinController::forget_account() {
  if (join_field) join_field->set_text(QString());
  render_join_list();
}

void JoinController::focus_field() {
  if (window_ && join_field) join_field->focus();
}

void JoinController::rest_field() {
  if (platform::Box* surround = join_field_surround.get()) {
    surround->set_border_color(kRestingBorder);
    surround->set_border_width(1);
  }
}

join::JoinChoice JoinController::choice(bool connected) const {
  const auto rows = join_rows.borrow();
  const auto tabs = model_.tabs();
  return join::choose_join(*rows, join_selection, *tabs, connected);
}

bool JoinController::select_row(int row) {
  if (row < 0) return false;
  const auto index = std::size_t(row);
  // The borrow is a temporary that ends with this condition, so render_join_list can rebuild the
  // rows below. With 4 rows, row 4 is ignored and row 3 is the last valid one.
  if (index >= join_rows.borrow()->size()) return false;
  if (index == join_selection) return true;
  join_selection = index;
  render_join_list();
  return false;
}

bool JoinController::search_typed() {
  join_selection = 0;
  // Stopped even when the new text is too short, or the search for the earlier text would still
  // fire.
  stop_timer(group_search_timer);
  // Counts UTF-8 bytes, not letters: "ab" has 2 and is too short, while one Chinese character
  // usually has 3 and is searched.
  const auto bytes = std::size_t(join_search_text().toUtf8().size());
  if (!group_search.typed(bytes, SearchClock::now())) return false;
  group_search_timer = one_shot(&actions_, join::SearchSchedule::kWait, [this] { run_group_search(); });
  return true;
}

std::optional<std::string> JoinController::take_due_search() {
  group_search_timer = nullptr;
  const auto now = SearchClock::now();
  // The remaining time is rounded up to a whole millisecond: 0.4 ms left waits 1 ms, where
  // rounding down would wait 0 and could come early again.
  if (!group_search.take_due(now)) {
    // A timer that fires a little early waits out the rest.
    if (const auto due = group_search.due())
      group_search_timer =
          one_shot(&actions_, std::chrono::ceil<std::chrono::milliseconds>(*due - now), [this] { run_group_search(); });
    return std::nullopt;
  }
  // The text is read now, not when the wait began, and may have been emptied since, hence the
  // second length check.
  const QByteArray text = join_search_text().toUtf8();
  if (text.size() < 3) return std::nullopt;
  return text.toStdString();
}

void JoinController::schedule_join_redraw() {
  // The delay runs from the first request and is not extended by later ones, so a steady stream of
  // group details cannot hold the redraw back.
  if (join_redraw_timer) return;
  join_redraw_timer = one_shot(&actions_, std::chrono::milliseconds(50), [this] { redraw_join(); });
}

bool JoinController::editing_began(const platform::View* field) {
  if (!field || field != join_field.get()) return false;
  if (join_field_surround) {
    join_field_surround->set_border_color(kFocusedBorder);
    join_field_surround->set_border_width(2);
  }
  return true;
}

bool JoinController::editing_ended(const platform::View* field) {
  if (!field || field != join_field.get()) return false;
  rest_field();
  return true;
}

bool JoinController::text_command(const platform::View* field, platform::TextCommand command) {
  if (!field || field != join_field.get()) return false;
  auto move = [&](int step) {
    // The borrow ends with this statement, before render_join_list rebuilds the rows.
    const std::size_t rows = join_rows.borrow()->size();
    if (rows == 0) return;
    join_selection = join::move_selection(join_selection, step, rows);
    render_join_list();
  };
  switch (command) {
    // Counts as handled even when the list is empty and the selection stays put.
    case platform::TextCommand::MoveUp: move(-1); return true;
    case platform::TextCommand::MoveDown:
    case platform::TextCommand::InsertTab: move(+1); return true;
    case platform::TextCommand::InsertNewline: confirm_join(); return true;
    case platform::TextCommand::CancelOperation: close_join_channel(); return true;
  }
  return false;
}

}  // namespace app::desktop
