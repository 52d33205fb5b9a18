// What the window does around its modal panels: the panels themselves, with
// their halo and closing, are the overlay controller's.
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/roster/roster_table.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/platform/animation.hpp"
#include "app/platform/cursor.hpp"

namespace app::desktop {

using platform::View;

OverlayController::Hooks AppDelegate::overlay_hooks() {
  return {
      .opening =
          [this](View* overlay) {
            AppDelegateState& s = *state_;
            hide_roster_tooltip();
            hide_account_menu();
            if (s.window) {
              if (QWidget* focus = s.window->focusWidget()) focus->clearFocus();
              View* content = s.window->content_view();
              reset_button_highlights(content, overlay);
              platform::invalidate_cursor_rects(content);
            }
            platform::set_cursor(Qt::ArrowCursor);
            if (chat_.composer) chat_.composer->set_enabled(false);
            if (RosterTable* roster = roster_.roster.get()) roster->setEnabled(false);
            if (s.account_button) s.account_button->set_enabled(false);
            // A panel takes every click of the window, and the friends
            // panel lies over the cards' corner: the cards wait out of
            // sight until the panels are closed, to be read and answered.
            if (toasts_.toast_layer) toasts_.toast_layer->set_hidden(true);
          },
      .closed = [this] { settings_.settings_closing = false; },
      .all_closed =
          [this] {
            AppDelegateState& s = *state_;
            if (s.model.connected()) chat_.reveal_chrome();
            if (RosterTable* roster = roster_.roster.get()) roster->setEnabled(true);
            if (s.account_button) s.account_button->set_enabled(true);
            if (toasts_.toast_layer) toasts_.toast_layer->set_hidden(false);
            if (s.window) platform::invalidate_cursor_rects(s.window->content_view());
            update_channel_header();
            // The pointer may rest on a row or a name that the panel hid:
            // the next tick looks, as no movement will report it.
            if (PumpTimer* pump = s.poll_timer.get()) pump->wake();
          },
  };
}

bool AppDelegate::any_overlay_visible() const { return overlays_.any_visible(); }

View* AppDelegate::topmost_overlay() const { return overlays_.topmost(); }

void AppDelegate::present_overlay(OverlayKind kind, bool warning) { overlays_.present(kind, warning); }

void AppDelegate::dismiss_overlay(OverlayKind kind, bool warning) { overlays_.dismiss(kind, warning); }

}  // namespace app::desktop
