// The channel tabs along the top of the chat area.
#include <QPixmap>

#include "app/desktop/controls/animation_helpers.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/settings/settings.hpp"
#include "app/desktop/chat/tab_bar.hpp"
#include "app/desktop/chat/tab_strip.hpp"

namespace app::desktop {

using platform::Rect;
using platform::View;

namespace {

// Stretches the image on each axis separately, so one piece of artwork fits a tab of whatever
// width.
platform::ImageView* tab_image(const ImageRef& image, Rect frame) {
  auto* view = new platform::ImageView(frame, image);
  view->set_scaling(platform::ImageScaling::AxesIndependently);
  return view;
}

}  // namespace

std::vector<chat::ChatChannel> AppDelegate::open_channel_keys() const { return state_->model.open_channel_keys(); }

void AppDelegate::save_open_channels() {
  write_open_channels(defaults_, open_channel_keys());
  save_group_names_of_tabs();
}

// Rebuilds the whole strip from the model on each call. Views are added from back to front:
// background, the current tab's decoration, divider, tab button, close button. Changing that order
// would let one cover another.
void AppDelegate::render_channel_tabs() {
  AppDelegateState& s = *state_;
  View* bar = s.tab_bar.get();
  if (!bar) return;
  // The pointers are guarded, so a view already destroyed elsewhere is skipped. The selected tab's
  // views are also in this list, which is why their own list is only cleared.
  for (QPointer<View>& v : s.tab_bar_views)
    if (v) delete v.data();
  s.tab_bar_views.clear();
  s.selected_tab_views.clear();
  auto add = [&](View* v) {
    bar->add_subview(v);
    s.tab_bar_views.emplace_back(v);
    return v;
  };

  const AppAssets& a = s.assets;
  View* background = nullptr;
  if (a.top_nav_background) {
    background = tab_image(a.top_nav_background, bar->bounds());
  } else {
    background = make_fill_box(bar->bounds(), {0.032, 0.049, 0.07, 1});
  }
  background->set_autoresizing_mask(platform::mask::width);
  add(background);

  const TabStripLayout layout =
      lay_out_tab_strip(*s.model.tabs(), s.model.current_tab(), s.model.connected(), bar->frame().width);
  for (std::size_t i = 0; i < layout.tabs.size(); ++i) {
    const TabStripTab& tab = layout.tabs[i];
    const double x = tab.x;
    const double w = tab.width;
    // The order of these images also drives fade_in_channel_views, which starts the first one
    // brighter and each later one slower. A missing image is left out and the rest move up.
    if (tab.current) {
      const std::pair<ImageRef, Rect> decoration[] = {
          {a.top_nav_hover, {x, 0, w, kTabHeight}},
          {a.top_nav_selected, {x + 5, 0, w - 10, 35}},
          {a.top_nav_selected_line, {x, 0, w, 5}},
          {a.top_nav_selected_line_glow, {x, 0, w, 5}},
      };
      for (const auto& [image, frame] : decoration)
        if (image) s.selected_tab_views.emplace_back(add(tab_image(image, frame)));
    }
    // Dividers stand at the left edge of each tab but the first; the one before the join button is
    // added after the loop.
    if (i > 0 && a.top_nav_divider) add(tab_image(a.top_nav_divider, {x, 2, 1, 32}));

    auto* button = new TabButton(tab.title, this, Action::selectChannelTab);
    button->set_frame({x, 0, w, kTabHeight});
    // The tag is the tab's position, which selectChannelTab and closeChannelTab use as an index
    // into the model's tabs. The layout must therefore keep the model's order, and the strip must
    // be redrawn when tabs come or go.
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
      auto* close = new PointerButton(QStringLiteral("\u00D7"), this, Action::closeChannelTab);
      // With x = 100 and w = 150 the button spans 218 to 244, which leaves 6 points to the tab's
      // right edge at 250.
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
  auto* join = new PointerButton(QStringLiteral("+"), this, Action::beginJoin);
  join->set_frame({layout.join_x, 0, kJoinButtonWidth, kTabHeight});
  join->set_bordered(false);
  join->set_title_font(platform::font(platform::FontName::EurostileBold, 16));
  join->set_content_tint({0.49, 0.56, 0.66, 1});
  join->set_enabled(layout.join_enabled);
  add(join);
}

// The old channel must be pictured before the model switches and redraws. The fades come last,
// because the redraw creates the new selected-tab views they work on.
void AppDelegate::selectChannelTab(platform::View* sender) {
  AppDelegateState& s = *state_;
  if (any_overlay_visible() || !sender) return;
  const auto index = tab_to_select(sender->tag(), s.model.tabs()->size(), s.model.current_tab());
  if (!index) return;
  const auto snapshots = snapshot_transcript();
  apply_window_changes(s.model.select_tab(*index));
  fade_in_channel_views();
  cross_fade_channel(snapshots);
}

void AppDelegate::closeChannelTab(platform::View* sender) {
  AppDelegateState& s = *state_;
  if (any_overlay_visible() || !sender || sender->tag() < 0) return;
  const std::size_t index = std::size_t(sender->tag());
  // The slot is copied out within a scope of its own, so the hold on the tab list ends before
  // close_tab changes it. A tab without a slot has not been joined and is not closed here.
  std::optional<std::uint8_t> slot;
  {
    const auto tabs = s.model.tabs();
    if (index < tabs->size()) slot = (*tabs)[index].slot;
  }
  if (!slot) return;
  // The server is told first; with the network thread gone the tab stays.
  if (!send_command(connection::ClientCommand::LeaveChannel{*slot})) return;
  std::vector<QPointer<View>> snapshots;
  // Compared before close_tab runs, since closing can change which tab is current. Closing a
  // background tab leaves the transcript in view, so it needs no pictures or cross-fade.
  const bool was_current = index == s.model.current_tab();
  if (was_current) {
    snapshots = snapshot_transcript();
    stop_text_fades();
  }
  apply_window_changes(s.model.close_tab(index));
  fade_in_channel_views();
  if (was_current) cross_fade_channel(snapshots);
}

// Lays a still picture over each live view, in the same parent and at the same frame, so the
// content can change underneath. The caller passes the stills to cross_fade_channel, which fades
// them away.
std::vector<QPointer<View>> AppDelegate::snapshot_transcript() {
  AppDelegateState& s = *state_;
  View* const live[] = {s.chat_scroll_view.get(), s.roster_scroll_view.get(), s.roster_heading.get(),
                        s.roster_count.get()};
  std::vector<QPointer<View>> snapshots;
  for (View* view : live) {
    if (!view || !view->superview()) continue;
    // An earlier fade may still be running; full opacity keeps the picture from being taken half
    // transparent.
    view->set_alpha(1);
    const QPixmap picture = view->grab();
    // A view with no area gives a null picture and gets no still.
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

// Live views rise from 0 to 1 while the stills sink to 0 over the same 0.32 seconds. Each still is
// handed a removal block so that it does not stay on top of the live view.
void AppDelegate::cross_fade_channel(const std::vector<QPointer<View>>& snapshots) {
  AppDelegateState& s = *state_;
  View* const live[] = {s.chat_scroll_view.get(), s.roster_scroll_view.get(), s.roster_heading.get(),
                        s.roster_count.get()};
  constexpr double kSeconds = 0.32;
  for (View* view : live) {
    if (!view) continue;
    view->set_alpha(0);
    platform::animate_alpha(view, 1.0, kSeconds);
  }
  for (const QPointer<View>& still : snapshots)
    if (still) platform::animate_alpha(still, 0.0, kSeconds, remove_view_block(still));
}

void AppDelegate::fade_in_channel_views() {
  const std::vector<QPointer<View>>& views = state_->selected_tab_views;
  for (std::size_t i = 0; i < views.size(); ++i) {
    View* view = views[i];
    if (!view) continue;
    view->set_alpha(i == 0 ? 0.48 : 0.0);
    platform::animate_alpha(view, 1.0, 0.16 + double(i) * 0.025);
  }
}

}  // namespace app::desktop
