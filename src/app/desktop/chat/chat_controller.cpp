// The channel views drawn from the chat model's changes: the tab strip, the
// channel header and the composer here, the transcript in
// chat_transcript.cpp.
#include "app/desktop/chat/chat_controller.hpp"

#include "app/desktop/roster/roster_controller.hpp"

#include <variant>

#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/chat/channel_header.hpp"
#include "app/desktop/chat/tab_bar.hpp"
#include "app/desktop/chat/tab_strip.hpp"
#include "app/desktop/controls/animation_helpers.hpp"
#include "app/desktop/controls/builders.hpp"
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

// The composer frame's border: 2 points of the accent line while the
// composer has the keyboard, else the resting 1-point border.
void style_composer_frame(platform::Box& frame, bool focused) {
  frame.set_border_color(focused ? platform::Color{0.2, 0.66, 0.94, 1} : platform::Color{0.075, 0.245, 0.355, 1});
  frame.set_border_width(focused ? 2 : 1);
}

}  // namespace

ChatController::ChatController(WindowActions& actions, const ChatWindowModel& model, const AppAssets& assets,
                               const RosterController& roster, connection::CommandSender& commands)
    : actions_(actions), commands_(commands), model_(model), assets_(assets), roster_(roster) {}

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

void ChatController::apply(const WindowChanges& changes) {
  using C = WindowChange;
  Redraw redraw;
  const std::size_t current = model_.current_tab();
  for (const WindowChange& change : changes) {
    std::visit(
        [&](const auto& c) {
          using Kind = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<Kind, C::TabInserted> || std::is_same_v<Kind, C::TabRekeyed>) {
            redraw.tabs = redraw.header = true;
          } else if constexpr (std::is_same_v<Kind, C::TabMarked>) {
            redraw.tabs = true;
          } else if constexpr (std::is_same_v<Kind, C::TabRemoved> || std::is_same_v<Kind, C::CurrentTabChanged> ||
                               std::is_same_v<Kind, C::ChannelViewsStale>) {
            // The transcript is drawn again with no line fading.
            redraw.all();
          } else if constexpr (std::is_same_v<Kind, C::LineReplaced>) {
            // The "Joined …" line fades in like a new one.
            if (c.tab == current) redraw.transcript = redraw.fade = true;
          } else if constexpr (std::is_same_v<Kind, C::LinesAppended>) {
            if (c.tab == current) draw_appended_line(change);
          } else if constexpr (std::is_same_v<Kind, C::RosterReplaced> || std::is_same_v<Kind, C::RosterFiltered>) {
            // The roster moves its own rows.
            update_header();
          } else if constexpr (std::is_same_v<Kind, C::ChannelRefused>) {
            // The server holds a channel no tab can take: it is left again.
            if (c.leave) (void)commands_.send(connection::ClientCommand::LeaveChannel{c.slot});
          } else if constexpr (std::is_same_v<Kind, C::TranscriptOptionsChanged>) {
            redraw.transcript = true;
          } else {
            // The open channels are saved by the store, a waiting member list
            // is the roster's and a new stage its callers' to act on.
            static_assert(std::is_same_v<Kind, C::OpenChannelsChanged> || std::is_same_v<Kind, C::RosterWaiting> ||
                          std::is_same_v<Kind, C::StageChanged>);
          }
        },
        change.value);
  }
  if (redraw.tabs) render_tabs();
  if (redraw.header) update_header();
  if (redraw.transcript) render_transcript(redraw.fade);
}

void ChatController::render_tabs() {
  View* bar = tab_bar.get();
  if (!bar) return;
  for (QPointer<View>& v : tab_bar_views_)
    if (v) delete v.data();
  tab_bar_views_.clear();
  selected_tab_views_.clear();
  auto add = [&](View* v) {
    bar->add_subview(v);
    tab_bar_views_.emplace_back(v);
    return v;
  };

  const AppAssets& a = assets_;
  View* background = nullptr;
  if (a.top_nav_background) {
    background = tab_image(a.top_nav_background, bar->bounds());
  } else {
    background = make_fill_box(bar->bounds(), {0.032, 0.049, 0.07, 1});
  }
  background->set_autoresizing_mask(platform::mask::width);
  add(background);

  const TabStripLayout layout =
      lay_out_tab_strip(*model_.tabs(), model_.current_tab(), model_.connected(), bar->frame().width);
  for (std::size_t i = 0; i < layout.tabs.size(); ++i) {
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
      for (const auto& [image, frame] : decoration)
        if (image) selected_tab_views_.emplace_back(add(tab_image(image, frame)));
    }
    if (i > 0 && a.top_nav_divider) add(tab_image(a.top_nav_divider, {x, 2, 1, 32}));

    auto* button = new TabButton(tab.title, &actions_, Action::selectChannelTab);
    button->set_frame({x, 0, w, kTabHeight});
    button->set_tag(int(i));
    button->set_bordered(false);
    flatten_button_cell(button);
    button->set_alternate_image(a.top_nav_hover);
    button->set_image_position(platform::ImagePosition::Overlaps);
    button->set_image_scaling(platform::ImageScaling::AxesIndependently);
    button->set_content_tint(tab.color);
    button->set_title_font(platform::font(platform::FontName::EurostileExtMedium, 12.5));
    button->set_alignment(platform::TextAlignment::Left);
    add(button);
    if (tab.closable) {
      auto* close = new PointerButton(QStringLiteral("\u00D7"), &actions_, Action::closeChannelTab);
      close->set_frame({x + w - 32, 5, 26, 26});
      close->set_tag(int(i));
      close->set_bordered(false);
      close->set_title_font(platform::font(platform::FontName::EurostileBold, 15));
      close->set_content_tint(tab.color);
      close->setToolTip(QStringLiteral("Leave channel"));
      add(close);
    }
  }
  if (a.top_nav_divider) add(tab_image(a.top_nav_divider, {layout.join_x, 2, 1, 32}));
  auto* join = new PointerButton(QStringLiteral("+"), &actions_, Action::beginJoin);
  join->set_frame({layout.join_x, 0, kJoinButtonWidth, kTabHeight});
  join->set_bordered(false);
  join->set_title_font(platform::font(platform::FontName::EurostileBold, 16));
  join->set_content_tint({0.49, 0.56, 0.66, 1});
  join->set_enabled(layout.join_enabled);
  add(join);
}

void ChatController::fade_in_current_tab() {
  for (std::size_t i = 0; i < selected_tab_views_.size(); ++i) {
    View* view = selected_tab_views_[i];
    if (!view) continue;
    view->set_alpha(i == 0 ? 0.48 : 0.0);
    platform::animate_alpha(view, 1.0, 0.16 + double(i) * 0.025);
  }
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
    // last panel has closed, not with a member list that lands meanwhile.
    field->set_enabled(header.composer_enabled && !overlay_visible());
  }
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
  if (composer) composer->set_enabled(false);
}

void ChatController::overlays_all_closed() {
  if (model_.connected()) reveal_chrome();
  update_header();
}

}  // namespace app::desktop
