// Switching and closing channel tabs, with the cross-fade of the chat and
// roster area; the tab strip itself is the chat controller's.
#include <QPixmap>

#include "app/desktop/controls/animation_helpers.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/store/settings.hpp"
#include "app/desktop/chat/tab_strip.hpp"

namespace app::desktop {

using platform::Rect;
using platform::View;

std::vector<chat::ChatChannel> AppDelegate::open_channel_keys() const { return state_->model.open_channel_keys(); }

void AppDelegate::save_open_channels() { saved_channels_.save_open_channels(); }

void AppDelegate::render_channel_tabs() { chat_.render_tabs(); }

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
  std::optional<std::uint8_t> slot;
  {
    const auto tabs = s.model.tabs();
    if (index < tabs->size()) slot = (*tabs)[index].slot;
  }
  if (!slot) return;
  // The server is told first; with the network thread gone the tab stays.
  if (!send_command(connection::ClientCommand::LeaveChannel{*slot})) return;
  std::vector<QPointer<View>> snapshots;
  const bool was_current = index == s.model.current_tab();
  if (was_current) {
    snapshots = snapshot_transcript();
    stop_text_fades();
  }
  apply_window_changes(s.model.close_tab(index));
  fade_in_channel_views();
  if (was_current) cross_fade_channel(snapshots);
}

std::vector<QPointer<View>> AppDelegate::snapshot_transcript() {
  View* const live[] = {chat_.chat_scroll_view.get(), roster_.roster_scroll_view.get(), roster_.roster_heading.get(),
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

void AppDelegate::cross_fade_channel(const std::vector<QPointer<View>>& snapshots) {
  View* const live[] = {chat_.chat_scroll_view.get(), roster_.roster_scroll_view.get(), roster_.roster_heading.get(),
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

void AppDelegate::fade_in_channel_views() { chat_.fade_in_current_tab(); }

}  // namespace app::desktop
