// The settings panel's actions and the chat background scenes: the
// choices are the window's and saved at once; the panel's views are the
// settings controller's.
#include "app/desktop/model/social_model.hpp"
#include "app/desktop/store/settings.hpp"
#include "app/desktop/settings/settings_controller.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/shell/construction.hpp"

namespace app::desktop {

using platform::View;

void build_settings_frame(AppDelegate& delegate, View* content) {
  const SettingsFrame frame = delegate.settings().build(delegate, content);
  OverlayViews& o = delegate.overlays().views(OverlayKind::Settings);
  o.overlay.set(frame.overlay);
  o.dimmer.set(frame.dimmer);
  o.modal.set(frame.modal);
}

void AppDelegate::build_settings_panel(View* parent) {
  build_settings_frame(*this, parent);
  select_chat_background();
  const TranscriptOptions& options = state_->model.transcript_options();
  settings_.show_check_marks(options.show_timestamps, options.show_join_leave);
  render_blocked_accounts();
  settings_.show_current_page();
}

void AppDelegate::show_settings() {
  OverlayViews& o = overlays_.views(OverlayKind::Settings);
  if (!o.overlay || !o.dimmer || !o.modal || !o.overlay->hidden()) return;
  settings_.settings_closing = false;
  const platform::Rect bounds = o.overlay->bounds();
  o.modal->set_frame({(bounds.width - 944) / 2, (bounds.height - 620) / 2, 944, 620});
  present_overlay(OverlayKind::Settings, false);
}

void AppDelegate::close_settings() {
  OverlayViews& o = overlays_.views(OverlayKind::Settings);
  if (!o.overlay || !o.dimmer || !o.modal || o.overlay->hidden()) return;
  if (std::exchange(settings_.settings_closing, true)) return;
  settings_.remove_help_bubble();
  dismiss_overlay(OverlayKind::Settings, false);
}

void AppDelegate::showSettings(View*) {
  if (any_overlay_visible()) return;
  show_settings();
}

void AppDelegate::closeSettings(View*) { close_settings(); }

void AppDelegate::selectSettingsPage(View* sender) {
  if (sender) settings_.select_page(sender->tag());
}

void AppDelegate::style_settings_page_buttons() { settings_.style_page_buttons(); }

void AppDelegate::toggleChatSetting(View* sender) {
  if (!sender) return;
  TranscriptOptions options = state_->model.transcript_options();
  if (sender->tag() == 0) {
    options.show_timestamps = !options.show_timestamps;
    defaults_.set_bool(keys::show_timestamps, options.show_timestamps);
  } else if (sender->tag() == 1) {
    options.show_join_leave = !options.show_join_leave;
    defaults_.set_bool(keys::show_join_leave, options.show_join_leave);
  } else {
    return;
  }
  settings_.show_check_marks(options.show_timestamps, options.show_join_leave);
  state_->changes.publish(state_->model.set_transcript_options(options));
}

void AppDelegate::style_background_tile(int key, bool hovered) {
  // A tile the pointer left shows again whether its scene is the chosen one.
  if (settings_.style_tip_control(key, hovered)) select_chat_background();
}

void AppDelegate::help_tip_hovered(int key, View* control, bool hovered) {
  style_background_tile(key, hovered);
  const OverlayViews& o = overlays_.views(OverlayKind::Settings);
  settings_.tip_hovered(key, control, hovered, o.overlay && !o.overlay->hidden(), o.modal.get());
}

void AppDelegate::select_chat_background() {
  const AppDelegateState& s = *state_;
  // The index was checked against the loaded scenes when it was read or
  // chosen; the check here keeps a stale one from reaching past the list.
  platform::ImageView* view = chat_.chat_background.get();
  const auto& scenes = s.assets.chat_backgrounds;
  if (view && s.chat_background_index < scenes.size()) view->set_image(scenes[s.chat_background_index].second);
  settings_.style_tiles(s.chat_background_index);
}

void AppDelegate::selectSettingsBackground(View* sender) {
  AppDelegateState& s = *state_;
  if (!sender) return;
  // A tag outside the loaded scenes (a negative one included) names none.
  const int tag = sender->tag();
  if (tag < 0 || std::size_t(tag) >= s.assets.chat_backgrounds.size()) return;
  s.chat_background_index = std::size_t(tag);
  defaults_.set_integer(keys::chat_background_index, tag);
  select_chat_background();
  settings_.flash_ring(std::size_t(tag));
}

void AppDelegate::render_blocked_accounts() { settings_.render_blocked_accounts(social_model().blocked_accounts()); }

}  // namespace app::desktop
