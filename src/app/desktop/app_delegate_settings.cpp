// The settings panel and the chat background scenes.
#include "app/desktop/app_delegate.hpp"
#include "app/desktop/construction.hpp"
#include "app/desktop/settings.hpp"

namespace app::desktop {

void AppDelegate::build_settings_panel(platform::View* parent) {
  build_settings_frame(*this, parent);
  select_chat_background();
}

void AppDelegate::show_settings() {
  AppDelegateState& s = *state_;
  OverlayViews& o = s.overlay(OverlayKind::Settings);
  if (!o.overlay || !o.dimmer || !o.modal || !o.overlay->hidden()) return;
  s.settings_closing = false;
  const platform::Rect bounds = o.overlay->bounds();
  o.modal->set_frame({(bounds.width - 944) / 2, (bounds.height - 620) / 2, 944, 620});
  present_overlay(OverlayKind::Settings, false);
}

void AppDelegate::close_settings() {
  AppDelegateState& s = *state_;
  if (std::exchange(s.settings_closing, true)) return;
  if (s.help_bubble_shown) {
    if (platform::View* bubble = s.help_bubble.borrow_mut()->data()) bubble->deleteLater();
    *s.help_bubble.borrow_mut() = nullptr;
    s.help_bubble_shown = false;
  }
  dismiss_overlay(OverlayKind::Settings, false);
}

void AppDelegate::select_chat_background() {
  AppDelegateState& s = *state_;
  // The index was checked against the loaded scenes when it was read or
  // chosen; the check here keeps a stale one from reaching past the list.
  platform::ImageView* view = s.chat_background.get();
  const auto& scenes = s.assets.chat_backgrounds;
  if (view && s.chat_background_index < scenes.size()) view->set_image(scenes[s.chat_background_index].second);
  // The settings panel marks its selected tile once it has tiles.
}

void AppDelegate::style_background_tile(int, bool) {
  // Hover looks come with the settings panel's check boxes and tiles.
}

void AppDelegate::showSettings(platform::View*) {
  if (any_overlay_visible()) return;
  show_settings();
}

void AppDelegate::closeSettings(platform::View*) { close_settings(); }

void AppDelegate::selectSettingsBackground(platform::View* sender) {
  AppDelegateState& s = *state_;
  if (!sender) return;
  // A tag outside the loaded scenes (a negative one included) names none.
  const int tag = sender->tag();
  if (tag < 0 || std::size_t(tag) >= s.assets.chat_backgrounds.size()) return;
  s.chat_background_index = std::size_t(tag);
  defaults_.set_integer(keys::chat_background_index, tag);
  select_chat_background();
}

void AppDelegate::selectSettingsPage(platform::View*) {
  // Page switching comes with the settings panel's sidebar.
}

void AppDelegate::toggleChatSetting(platform::View* sender) {
  AppDelegateState& s = *state_;
  if (!sender) return;
  if (sender->tag() == 0) {
    s.show_timestamps = !s.show_timestamps;
    defaults_.set_bool(keys::show_timestamps, s.show_timestamps);
  } else if (sender->tag() == 1) {
    s.show_join_leave = !s.show_join_leave;
    defaults_.set_bool(keys::show_join_leave, s.show_join_leave);
  } else {
    return;
  }
  render_transcript(false);
}

}  // namespace app::desktop
