// The channel header above the roster and the composer.
#include "app/desktop/app_delegate.hpp"
#include "app/desktop/builders.hpp"
#include "app/desktop/channel_header.hpp"
#include "app/desktop/pointer_button.hpp"

namespace app::desktop {

// Gathers tab, filter, focus and connection stage, lets channel_header work out the texts and
// flags, and copies these into whichever views exist. It changes no state of its own, so it can be
// repeated after any change to one of those inputs.
void AppDelegate::update_channel_header() {
  AppDelegateState& s = *state_;
  const auto tabs = s.tabs.borrow();
  // The pointer reaches into the borrowed list, so the borrow must last as long as the pointer is
  // used. An index past the end, such as 3 with three tabs, gives null and a header without a tab.
  const ChannelTab* tab = s.current_tab < tabs->size() ? &(*tabs)[s.current_tab] : nullptr;
  const QString filter = *s.roster_filter.borrow();
  // Until the roster filters its members, every member passes.
  const ChannelHeader header = channel_header(tab, filter, tab ? tab->members.size() : 0, s.roster_focused,
                                              s.stage == connection::ConnectionStage::Connected);
  if (platform::Label* heading = s.roster_heading.get()) {
    heading->set_text(header.heading);
    // The colour is optional; without one the heading keeps the colour it had.
    if (header.heading_color) heading->set_text_color(*header.heading_color);
  }
  if (s.roster_count) s.roster_count->set_text(header.count);
  if (s.roster_filter_clear_button) s.roster_filter_clear_button->set_hidden(!header.clear_button_visible);
  if (platform::TextField* composer = s.composer.get()) {
    set_placeholder(composer, header.placeholder);
    composer->set_enabled(header.composer_enabled);
  }
}

// Picks one of three pictures for the account button: the placeholder when there is no current
// tab, no image at all when the tab has no slot, and otherwise the account's portrait, with the
// placeholder standing in when no avatar or cached image is found.
void AppDelegate::update_channel_header_image() {
  AppDelegateState& s = *state_;
  PointerButton* button = s.account_button.get();
  if (!button) return;
  const auto tabs = s.tabs.borrow();
  if (s.current_tab >= tabs->size()) {
    button->set_image(s.assets.account_placeholder);
    return;
  }
  const ChannelTab& tab = (*tabs)[s.current_tab];
  if (!tab.slot) {
    button->set_image(nullptr);
    return;
  }
  ImageRef portrait;
  if (const auto avatar = account_portrait(&tab))
    portrait = cached_image(*s.portraits.borrow_mut(), avatar->table_id, avatar->offset);
  button->set_image(portrait ? portrait : s.assets.account_placeholder);
}

// poll_client calls this on every tick, so the ring follows the focus within about 0.05 seconds
// even where no focus event reports the change. The bright ring needs both the keyboard focus and
// an active window.
void AppDelegate::update_composer_focus_ring() {
  AppDelegateState& s = *state_;
  platform::Box* frame = s.composer_frame.get();
  if (!frame) return;
  const bool focused = s.composer && s.composer->line_edit()->hasFocus() && s.window &&
                       s.composer->window()->isActiveWindow();
  frame->set_border_color(focused ? platform::Color{0.2, 0.66, 0.94, 1} : platform::Color{0.075, 0.245, 0.355, 1});
  frame->set_border_width(focused ? 2 : 1);
}

void AppDelegate::sendMessage(platform::View*) {
  // Sending to the current channel comes with the chat window.
}

void AppDelegate::window_did_become_key() { update_composer_focus_ring(); }

// Draws the resting border directly instead of asking update_composer_focus_ring, so the result
// does not depend on whether the window already reports itself inactive.
void AppDelegate::window_did_resign_key() {
  AppDelegateState& s = *state_;
  s.composer_focused = false;
  if (platform::Box* frame = s.composer_frame.get()) {
    frame->set_border_color({0.075, 0.245, 0.355, 1});
    frame->set_border_width(1);
  }
}

}  // namespace app::desktop
