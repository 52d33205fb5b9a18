// The channel views drawn from the chat model's changes: the tab strip, the
// channel header and the composer here, the transcript in
// chat_transcript.cpp.
#include "app/desktop/chat/chat_controller.hpp"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <utility>
#include <variant>

#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/chat/channel_header.hpp"
#include "app/desktop/chat/tab_bar.hpp"
#include "app/desktop/chat/tab_strip.hpp"
#include "app/desktop/model/channel_tab.hpp"
#include "app/desktop/controls/animation_helpers.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/store/settings.hpp"
#include "app/platform/animation.hpp"

namespace app::desktop {

using platform::Rect;
using platform::View;

namespace {

// The chat views a list of changes reaches, drawn after the changes that
// act at once (a line added in place).
struct Redraw {
  bool tabs = false;
  bool header = false;
  bool transcript = false;
  bool fade = false;

  // Every chat view, as after a change of the current tab.
  void all() { tabs = header = transcript = true; }
};

platform::ImageView* tab_image(const ImageRef& image, Rect frame) {
  auto* view = new platform::ImageView(frame, image);
  view->set_scaling(platform::ImageScaling::AxesIndependently);
  return view;
}

bool is_return(const QEvent& typing) {
  if (typing.type() != QEvent::KeyPress) return false;
  const int key = static_cast<const QKeyEvent&>(typing).key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// What a key press or an input method's composition types; nothing for
// Return.
QString typed_text(const QEvent& typing) {
  if (typing.type() == QEvent::InputMethod) return static_cast<const QInputMethodEvent&>(typing).commitString();
  return is_return(typing) ? QString() : static_cast<const QKeyEvent&>(typing).text();
}

// The composer frame's border: 2 points of the accent line while the
// composer has the keyboard, else the resting 1-point border.
void style_composer_frame(platform::Box& frame, bool focused) {
  frame.set_border_color(focused ? platform::Color{0.2, 0.66, 0.94, 1} : platform::Color{0.075, 0.245, 0.355, 1});
  frame.set_border_width(focused ? 2 : 1);
}

}  // namespace

ChatController::ChatController(WindowActions& actions, ChatWindowModel& model, ChangeDispatcher& changes,
                               const AppAssets& assets, RosterController& roster, JoinController& join,
                               connection::CommandSender& commands, const Defaults& defaults,
                               const TimeFormatter& clock)
    : actions_(actions),
      commands_(commands),
      model_(model),
      changes_(changes),
      assets_(assets),
      roster_(roster),
      defaults_(defaults),
      clock_(clock),
      join_(join) {}

ChatController::~ChatController() = default;

std::string ChatController::receive_time() const { return clock_.now(); }

void ChatController::expire_pending_joins() {
  for (const PendingJoin& join : model_.take_expired_joins(std::chrono::steady_clock::now()))
    changes_.publish(model_.apply_join_failure(join.channel, std::nullopt, receive_time()));
}

void ChatController::reset_session() {
  roster_.cancel_roster_flush();
  stop_text_fades();
  // A line waiting for a channel of the last session must not go to a tab
  // of this one.
  kept_typing_.reset();
  model_.reset(restore_open_channels(defaults_, receive_time()));
  keep_held_lines_of_open_tabs();
}

void ChatController::sign_in_starting() {
  reset_session();
  if (std::exchange(signed_in_once_, true)) return;
  if (auto text = std::exchange(early_settings_failure_, std::nullopt))
    changes_.publish(model_.tell_error(std::move(*text), receive_time()));
}

void ChatController::forget_account() {
  reset_session();
  held_lines_.forget_all();
  if (composer) composer->set_text(QString());
}

void ChatController::forget_held_lines() {
  held_lines_.forget_all();
  if (composer && composer->holds_line()) composer->set_text(QString());
}

void ChatController::tell_settings_failure(std::string text) {
  if (!signed_in_once_) early_settings_failure_ = text;
  changes_.publish(model_.tell_error(std::move(text), receive_time()));
}

void ChatController::reveal_chrome() {
  platform::View* chrome = chat_chrome.get();
  if (!chrome || !chrome->hidden()) return;
  chrome->set_hidden(false);
  platform::animate_alpha(chrome, 1, 0.34);
}

void ChatController::hide_chrome() {
  if (platform::View* chrome = chat_chrome.get(); chrome && !chrome->hidden())
    platform::animate_alpha(chrome, 0, 0.18, hide_view_block(chrome));
}

void ChatController::window_changed(const WindowChanges& changes) {
  using C = WindowChange;
  Redraw redraw;
  const std::size_t current = model_.current_tab();
  // The tab the composer shows took another key, or another tab shows.
  bool current_renamed = false;
  bool current_moved = false;
  for (const WindowChange& change : changes) {
    std::visit(
        [&](const auto& c) {
          using Kind = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<Kind, C::TabInserted> || std::is_same_v<Kind, C::TabRekeyed>) {
            redraw.tabs = redraw.header = true;
            if constexpr (std::is_same_v<Kind, C::TabRekeyed>) current_renamed = current_renamed || c.tab == current;
          } else if constexpr (std::is_same_v<Kind, C::TabMarked>) {
            redraw.tabs = true;
          } else if constexpr (std::is_same_v<Kind, C::TabRemoved> || std::is_same_v<Kind, C::CurrentTabChanged> ||
                               std::is_same_v<Kind, C::ChannelViewsStale> || std::is_same_v<Kind, C::StageChanged>) {
            // The transcript is drawn again with no line fading; a new stage
            // changes the "+" tab, the header and the composer.
            redraw.all();
            current_moved = current_moved || !std::is_same_v<Kind, C::StageChanged>;
            // What waited for a channel goes with the session it was for.
            if constexpr (std::is_same_v<Kind, C::StageChanged>)
              if (!model_.connected()) kept_typing_.reset();
          } else if constexpr (std::is_same_v<Kind, C::LineReplaced>) {
            // The "Joined …" line fades in like a new one.
            if (c.tab == current) redraw.transcript = redraw.fade = true;
          } else if constexpr (std::is_same_v<Kind, C::LinesAppended>) {
            if (c.tab == current) draw_appended_line(c.tab, c.first, c.end, c.line);
          } else if constexpr (std::is_same_v<Kind, C::RosterReplaced> || std::is_same_v<Kind, C::RosterFiltered>) {
            // The roster moves its own rows.
            update_header();
          } else if constexpr (std::is_same_v<Kind, C::ChannelRefused>) {
            // The server holds a channel no tab can take: it is left again.
            if (c.leave) (void)commands_.send(connection::ClientCommand::LeaveChannel{c.slot});
          } else if constexpr (std::is_same_v<Kind, C::TranscriptOptionsChanged>) {
            redraw.transcript = true;
          } else {
            // The open channels are saved by the store, and a waiting member
            // list is the roster's.
            static_assert(std::is_same_v<Kind, C::OpenChannelsChanged> || std::is_same_v<Kind, C::RosterWaiting>);
          }
        },
        change.value);
  }
  // A line held in the composer stays with its tab: it never shows, to be
  // sent, while another tab is current.
  if (current_renamed && !current_moved) held_lines_.rename_shown(current_channel());
  if (redraw.tabs) keep_held_lines_of_open_tabs();
  if (redraw.tabs) render_tabs();
  if (redraw.header) update_header();
  if (redraw.transcript) render_transcript(redraw.fade);
}

void ChatController::keep_held_lines_of_open_tabs() {
  if (platform::TextField* field = composer.get()) held_lines_.show(*field, current_channel());
  const auto tabs = model_.tabs();
  held_lines_.keep_only([&](const chat::ChatChannel& channel) {
    return std::any_of(tabs->begin(), tabs->end(), [&](const ChannelTab& tab) { return tab.channel == channel; });
  });
}

void ChatController::render_tabs() {
  View* bar = tab_bar.get();
  if (!bar) return;
  const TabStripLayout layout =
      lay_out_tab_strip(*model_.tabs(), model_.current_tab(), model_.connected(), bar->frame().width);
  // A new title, colour or width, or "+" coming on, changes the views in
  // place: a view made anew under the pointer loses the click pressed on
  // the old one and its tooltip, and makes Qt ask the display where the
  // pointer is. Only another set of tabs, of "×"s or another current tab
  // builds the bar again.
  TabStripShape shape;
  for (const TabStripTab& tab : layout.tabs) shape.push_back({tab.closable, tab.current});
  const bool views_alive =
      std::all_of(tab_bar_views_.begin(), tab_bar_views_.end(), [](const QPointer<View>& v) { return !v.isNull(); });
  if (shape != tab_shape_ || !views_alive || tab_bar_views_.empty()) build_tab_views(*bar, layout);
  tab_shape_ = std::move(shape);
  place_tab_views(layout);
}

void ChatController::build_tab_views(View& bar, const TabStripLayout& layout) {
  for (QPointer<View>& v : tab_bar_views_)
    if (v) delete v.data();
  tab_bar_views_.clear();
  selected_tab_views_.clear();
  tab_views_.clear();
  auto add = [&](View* v) {
    bar.add_subview(v);
    tab_bar_views_.emplace_back(v);
    return v;
  };

  const AppAssets& a = assets_;
  View* background = nullptr;
  if (a.top_nav_background) {
    background = tab_image(a.top_nav_background, bar.bounds());
  } else {
    background = make_fill_box(bar.bounds(), {0.032, 0.049, 0.07, 1});
  }
  background->set_autoresizing_mask(platform::mask::width);
  add(background);

  for (std::size_t i = 0; i < layout.tabs.size(); ++i) {
    const TabStripTab& tab = layout.tabs[i];
    TabViews views;
    if (tab.current) {
      for (const ImageRef& image :
           {a.top_nav_hover, a.top_nav_selected, a.top_nav_selected_line, a.top_nav_selected_line_glow})
        if (image) selected_tab_views_.emplace_back(add(tab_image(image, {})));
    }
    if (i > 0 && a.top_nav_divider) views.divider = add(tab_image(a.top_nav_divider, {}));

    auto* button = new TabButton(tab.title, &actions_, [this](View* sender) { select_tab(sender); });
    button->set_tag(int(i));
    button->set_bordered(false);
    flatten_button_cell(button);
    button->set_alternate_image(a.top_nav_hover);
    button->set_image_position(platform::ImagePosition::Overlaps);
    button->set_image_scaling(platform::ImageScaling::AxesIndependently);
    button->set_title_font(platform::font(platform::FontName::EurostileExtMedium, 12.5));
    button->set_alignment(platform::TextAlignment::Left);
    views.button = button;
    add(button);
    if (tab.closable) {
      auto* close = new PointerButton(QStringLiteral("\u00D7"), &actions_, [this](View* sender) { close_tab(sender); });
      close->set_tag(int(i));
      close->set_bordered(false);
      close->set_title_font(platform::font(platform::FontName::EurostileBold, 15));
      close->setToolTip(QStringLiteral("Leave channel"));
      views.close = close;
      add(close);
    }
    tab_views_.push_back(views);
  }
  if (a.top_nav_divider) join_divider_ = add(tab_image(a.top_nav_divider, {}));
  auto* join = new PointerButton(QStringLiteral("+"), &actions_, [this](View*) { join_.begin_join(); });
  join->set_bordered(false);
  join->set_title_font(platform::font(platform::FontName::EurostileBold, 16));
  join->set_content_tint({0.49, 0.56, 0.66, 1});
  join_button_ = join;
  add(join);
}

void ChatController::place_tab_views(const TabStripLayout& layout) {
  const AppAssets& a = assets_;
  for (std::size_t i = 0; i < layout.tabs.size() && i < tab_views_.size(); ++i) {
    const TabStripTab& tab = layout.tabs[i];
    const double x = tab.x;
    const double w = tab.width;
    if (tab.current) {
      const std::pair<ImageRef, Rect> decoration[] = {
          {a.top_nav_hover, {x, 0, w, kTabHeight}},
          {a.top_nav_selected, {x + 5, 0, w - 10, 35}},
          {a.top_nav_selected_line, {x, 0, w, 5}},
          {a.top_nav_selected_line_glow, {x, 0, w, 5}},
      };
      std::size_t shown = 0;
      for (const auto& [image, frame] : decoration)
        if (image && shown < selected_tab_views_.size())
          if (View* view = selected_tab_views_[shown++]) view->set_frame(frame);
    }
    const TabViews& views = tab_views_[i];
    if (views.divider) views.divider->set_frame({x, 2, 1, 32});
    if (TabButton* button = views.button) {
      button->set_frame({x, 0, w, kTabHeight});
      // Each setter draws the button again, also with what it had.
      if (button->title() != tab.title) button->set_title(tab.title);
      if (button->content_tint() != tab.color) button->set_content_tint(tab.color);
    }
    if (PointerButton* close = views.close) {
      close->set_frame({x + w - 32, 5, 26, 26});
      if (close->content_tint() != tab.color) close->set_content_tint(tab.color);
    }
  }
  if (join_divider_) join_divider_->set_frame({layout.join_x, 2, 1, 32});
  if (PointerButton* join = join_button_) {
    join->set_frame({layout.join_x, 0, kJoinButtonWidth, kTabHeight});
    if (join->is_enabled() != layout.join_enabled) join->set_enabled(layout.join_enabled);
  }
}

void ChatController::fade_in_current_tab() {
  for (std::size_t i = 0; i < selected_tab_views_.size(); ++i) {
    View* view = selected_tab_views_[i];
    if (!view) continue;
    view->set_alpha(i == 0 ? 0.48 : 0.0);
    platform::animate_alpha(view, 1.0, 0.16 + double(i) * 0.025);
  }
}

void ChatController::select_tab(const View* sender) {
  if (actions_.topmost_overlay() || !sender) return;
  const auto index = tab_to_select(sender->tag(), model_.tabs()->size(), model_.current_tab());
  if (!index) return;
  cross_fade_tabs([&] { changes_.publish(model_.select_tab(*index)); });
}

void ChatController::cross_fade_tabs(const std::function<void()>& change) {
  const auto snapshots = snapshot_channel_views();
  change();
  fade_in_current_tab();
  cross_fade_channel(snapshots);
}

void ChatController::close_tab(const View* sender) {
  if (actions_.topmost_overlay() || !sender || sender->tag() < 0) return;
  const std::size_t index = std::size_t(sender->tag());
  std::optional<std::uint8_t> slot;
  {
    const auto tabs = model_.tabs();
    if (index < tabs->size()) slot = (*tabs)[index].slot;
  }
  if (!slot) return;
  // The server is told first; with the network thread gone the tab stays.
  if (!commands_.send(connection::ClientCommand::LeaveChannel{*slot}).has_value()) return;
  std::vector<QPointer<View>> snapshots;
  const bool was_current = index == model_.current_tab();
  if (was_current) {
    snapshots = snapshot_channel_views();
    stop_text_fades();
  }
  changes_.publish(model_.close_tab(index));
  fade_in_current_tab();
  if (was_current) cross_fade_channel(snapshots);
}

std::vector<QPointer<View>> ChatController::snapshot_channel_views() {
  View* const live[] = {chat_scroll_view.get(), roster_.roster_scroll_view.get(), roster_.roster_heading.get(),
                        roster_.roster_count.get()};
  std::vector<QPointer<View>> snapshots;
  for (View* view : live) {
    if (!view || !view->superview()) continue;
    view->set_alpha(1);
    const QPixmap picture = view->grab();
    if (picture.isNull()) continue;
    auto image = std::make_shared<platform::Image>(picture.toImage());
    auto* still = new platform::ImageView(view->frame(), std::move(image));
    still->set_scaling(platform::ImageScaling::AxesIndependently);
    still->set_autoresizing_mask(view->autoresizing_mask());
    view->superview()->add_subview(still);
    snapshots.emplace_back(still);
  }
  return snapshots;
}

void ChatController::cross_fade_channel(const std::vector<QPointer<View>>& snapshots) {
  View* const live[] = {chat_scroll_view.get(), roster_.roster_scroll_view.get(), roster_.roster_heading.get(),
                        roster_.roster_count.get()};
  constexpr double kSeconds = 0.32;
  for (View* view : live) {
    if (!view) continue;
    view->set_alpha(0);
    platform::animate_alpha(view, 1.0, kSeconds);
  }
  for (const QPointer<View>& still : snapshots)
    if (still) platform::animate_alpha(still, 0.0, kSeconds, remove_view_block(still));
}

void ChatController::redraw_channel_views() {
  render_tabs();
  update_header();
  render_transcript(false);
  roster_.reload_roster();
}

void ChatController::send_message() {
  platform::TextField* field = composer.get();
  if (panel_staying() || !field) return;
  // "/join <channel>" does what the join list's typed-channel row does; the
  // text stays when nothing was opened, so the user can mend it.
  if (const std::optional<std::string> channel = composer_join_text(field->text().toStdString())) {
    if (!channel->empty() && join_.join_typed_channel(*channel)) field->set_text(QString());
    return;
  }
  std::optional<connection::ClientCommand::SendMessage> message;
  {
    const auto tabs = model_.tabs();
    const std::size_t current = model_.current_tab();
    message = message_to_send(field->text().toStdString(), model_.connected(),
                              current < tabs->size() ? &(*tabs)[current] : nullptr);
  }
  // The line shows when the network thread reports its local echo; the text
  // stays for another try when the thread is gone.
  if (message && commands_.send(std::move(*message)).has_value()) field->set_text(QString());
}

void ChatController::update_header() {
  ChannelHeader header;
  {
    const std::size_t matches = model_.shown_members().ids.size();
    const auto tabs = model_.tabs();
    const ChannelTab* tab = model_.current_tab() < tabs->size() ? &(*tabs)[model_.current_tab()] : nullptr;
    const bool roster_focused = roster_.roster_focused();
    header = channel_header(tab, model_.roster_filter(), tab ? matches : 0, roster_focused, model_.connected());
  }
  if (platform::Label* heading = roster_.roster_heading.get()) {
    if (header.filter.isEmpty()) {
      heading->set_text(header.heading);
      heading->set_tool_tip(QString());
    } else {
      // The typed text stays in sight; the whole heading is in the tooltip.
      const QString fitted =
          filtered_heading(header.channel_name, header.filter, heading->label_font(), heading->text_width() - 1);
      heading->set_text(fitted);
      heading->set_tool_tip(fitted == header.heading ? QString() : header.heading);
    }
    if (header.heading_color) heading->set_text_color(*header.heading_color);
  }
  if (roster_.roster_count) roster_.roster_count->set_text(header.count);
  if (roster_.roster_filter_clear_button) roster_.roster_filter_clear_button->set_hidden(!header.clear_button_visible);
  if (platform::TextField* field = composer.get()) {
    set_placeholder(field, header.placeholder);
    // A panel took the composer away when it opened; it comes back when the
    // last panel begins to close, not with a member list that lands meanwhile.
    const bool enabled = header.composer_enabled && !panel_staying();
    // A composer that stops taking input leaves the keyboard nowhere rather
    // than to the next field, so that what is typed meanwhile is kept for it.
    if (!enabled && field->window()->focusWidget() == field->line_edit()) field->line_edit()->clearFocus();
    field->set_enabled(enabled);
  }
  land_kept_typing();
  take_keyboard_if_idle();
}

platform::TextField* ChatController::keyboard_home() const {
  platform::TextField* field = composer.get();
  return field && field->is_enabled() && field->isVisible() ? field : nullptr;
}

std::optional<chat::ChatChannel> ChatController::current_channel() const {
  const auto tabs = model_.tabs();
  const std::size_t current = model_.current_tab();
  if (current < tabs->size()) return (*tabs)[current].channel;
  return std::nullopt;
}

bool ChatController::keep_typing(const QEvent& typing, std::uint64_t time) {
  platform::TextField* field = composer.get();
  if (!field) return false;
  if (panel_staying() || actions_.keyboard_cover()) {
    typing_dropped(typing, time);
    return false;
  }
  if (keyboard_home()) return false;
  {
    const auto tabs = model_.tabs();
    const std::size_t current = model_.current_tab();
    if (!model_.connected() || current >= tabs->size() || composer_enabled(&(*tabs)[current], true)) return false;
  }
  if (holds_typing(typing, time, *field->line_edit())) return true;
  if (!kept_typing_) kept_typing_ = KeptTyping{current_channel(), false, {}};
  KeptTyping& kept = *kept_typing_;
  if (kept.send) {
    kept.after.emplace_back(typing.clone(), time);
    return true;
  }
  if (is_return(typing)) {
    kept.send = true;
    return true;
  }
  // Shown where it will be sent from, in place of a line held there; the
  // field's bound holds as for typing.
  if (const QString text = typed_text(typing); !text.isEmpty()) {
    if (!field->line_edit()->hasSelectedText()) field->line_edit()->end(false);
    field->line_edit()->insert(text);
  }
  return true;
}

void ChatController::typing_dropped(const QEvent& typing, std::uint64_t time) {
  if (is_return(typing)) {
    dropped_line_.reset();
  } else if (!typed_text(typing).isEmpty()) {
    dropped_line_ = time;
  }
}

void ChatController::acted_in_view() {
  if (panel_staying() || actions_.keyboard_cover()) return;
  dropped_line_.reset();
}

bool ChatController::holds_typing(const QEvent& typing, std::uint64_t time, QLineEdit& field) {
  if (!dropped_line_) return false;
  // A pause ends the line begun behind the panel: what is typed after it is
  // a line of its own, and the user has had the composer in view.
  if (time - *dropped_line_ > kTypingPauseMilliseconds) {
    dropped_line_.reset();
    return false;
  }
  if (is_return(typing)) {
    dropped_line_.reset();
    // Seen: the line stays marked, and the next takes its place.
    if (auto* edit = dynamic_cast<platform::CaretLineEdit*>(&field)) edit->hold_line();
    return true;
  }
  dropped_line_ = time;
  return false;
}

void ChatController::land_kept_typing() {
  platform::TextField* field = keyboard_home();
  if (!field || !kept_typing_) return;
  const KeptTyping kept = std::move(*kept_typing_);
  kept_typing_.reset();
  // A join given up meanwhile leaves another tab current: a line meant for
  // the new channel is not sent to it.
  const bool same_tab = current_channel() == kept.channel;
  field->focus();
  if (kept.send && same_tab) send_message();
  for (const auto& [typing, time] : kept.after) {
    const auto* key = typing->type() == QEvent::KeyPress ? static_cast<const QKeyEvent*>(typing.get()) : nullptr;
    if (key && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !same_tab) continue;
    // A kept "/join" opened a tab that the composer waits for in turn.
    if (!keyboard_home()) {
      (void)keep_typing(*typing, time);
      continue;
    }
    QCoreApplication::sendEvent(field->line_edit(), typing.get());
  }
}

void ChatController::take_keyboard_if_idle() {
  platform::TextField* field = keyboard_home();
  if (!field) return;
  // A field, the roster or the transcript the user chose keeps it.
  const QWidget* focus = field->window()->focusWidget();
  if (focus && focus != field->window() && focus->isVisible() && focus->isEnabled()) return;
  field->focus();
}

void ChatController::update_composer_focus_ring(const QWidget* window) {
  if (!window || !composer) return;
  // Focused: the window is the key window and the composer's editor holds
  // the keyboard.
  const bool focused = window->isActiveWindow() && composer->line_edit()->hasFocus();
  if (focused == composer_focused_) return;
  composer_focused_ = focused;
  if (platform::Box* frame = composer_frame.get()) style_composer_frame(*frame, focused);
}

void ChatController::set_composer_focused(bool focused) {
  composer_focused_ = focused;
  if (platform::Box* frame = composer_frame.get()) style_composer_frame(*frame, focused);
}

void ChatController::overlay_opening() {
  panels_closing_ = false;
  if (composer) composer->set_enabled(false);
}

void ChatController::overlays_all_closing() {
  panels_closing_ = true;
  if (model_.connected()) reveal_chrome();
  update_header();
}

void ChatController::overlays_all_closed() {
  panels_closing_ = false;
  if (model_.connected()) reveal_chrome();
  update_header();
}

}  // namespace app::desktop
