/*
 * Builds the account menu, fills in its texts and portrait, and runs its opening and closing
 * animations. build() makes the views once, hidden, and stores them in the pieces that the other
 * methods look up and check before use. Model changes arrive through window_changed(), which
 * redraws the menu's texts, the button's portrait or both. Visibility rests on two states, the
 * overlay's hidden flag and account_menu_closing, which show() and hide() keep in step.
 */
#include "app/desktop/account/account_menu_controller.hpp"

#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/model/channel_tab.hpp"

#include "app/desktop/controls/animation_helpers.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/palette.hpp"
#include "app/platform/animation.hpp"

namespace app::desktop {

void AccountMenuController::window_changed(const WindowChanges& changes) {
  using C = WindowChange;
  // The flags gather the whole batch first, so several changes that touch the same thing cause one
  // redraw.
  bool stage = false;
  bool portrait = false;
  for (const WindowChange& change : changes) {
    if (change.as<C::StageChanged>()) {
      // A stage change sets both flags because refresh() draws the portrait inside the menu but
      // not the one on the account button.
      stage = portrait = true;
    } else if (change.as<C::TabInserted>() || change.as<C::TabRekeyed>() || change.as<C::TabRemoved>() ||
               change.as<C::CurrentTabChanged>() || change.as<C::ChannelViewsStale>() ||
               change.as<C::RosterReplaced>()) {
      portrait = true;
    }
  }
  // A new stage changes what the menu says of the account.
  if (stage) refresh();
  // Another channel, or its member list, may show another portrait.
  if (portrait) show_account_portrait();
}

void AccountMenuController::show_account_portrait() {
  PointerButton* button = account_button.get();
  if (!button) return;
  std::optional<chat::ImageTableEntry> avatar;
  {
    // The entry is copied out inside this scope, so the tabs are let go before the portraits are
    // borrowed mutably below.
    const auto tabs = model_.tabs();
    // With no tabs, the index is not below the size and null is passed, so an empty list is never
    // indexed.
    avatar = account_portrait(model_.current_tab() < tabs->size() ? &(*tabs)[model_.current_tab()] : nullptr);
  }
  ImageRef portrait;
  if (avatar) portrait = cached_image(*portraits_.borrow_mut(), avatar->table_id, avatar->offset);
  button->set_image(portrait ? portrait : assets_.account_placeholder);
}

using platform::Color;
using platform::Rect;
using platform::View;
namespace mask = platform::mask;

void AccountMenuController::open_settings() {
  hide();
  settings_.show_settings();
}

// Builds the whole view tree before handing any view to its piece. The button callbacks capture
// this, so the controller has to outlive the views.
void AccountMenuController::build(WindowActions& actions, View* content) {
  const AppAssets& assets = actions.assets();
  const Rect bounds = content->bounds();
  const Color primary = palette::primary_text;

  auto* overlay = new View(bounds);
  overlay->set_autoresizing_mask(mask::fill);
  // A click anywhere outside the panel closes the menu and goes no further.
  overlay->add_subview(make_backdrop_button(actions, overlay->bounds(), [this](View*) { hide(); }));

  // The panel touches the right edge and leaves 244 - 196 = 48 points free above it, measured from
  // the bottom as y is here.
  auto* panel = make_box({bounds.width - 292, bounds.height - 244, 292, 196}, {0.018, 0.038, 0.06, 0.985},
                         palette::accent_line, 1, 3);
  panel->set_autoresizing_mask(mask::top_right);
  overlay->add_subview(panel);

  auto* portrait = new platform::ImageView({20, 139, 44, 44}, assets.account_placeholder);
  portrait->set_scaling(platform::ImageScaling::ProportionallyUpOrDown);
  panel->add_subview(portrait);
  auto* portrait_frame = new platform::ImageView({16, 135, 52, 52}, assets.frame);
  portrait_frame->set_scaling(platform::ImageScaling::ProportionallyUpOrDown);
  panel->add_subview(portrait_frame);

  auto* name = make_label(QStringLiteral("YOUR BATTLE.NET ACCOUNT"), {80, 162, 194, 23}, 14, true, primary);
  name->setToolTip(QStringLiteral("Battle.net account"));
  // A long name stays on its line; the tooltip holds it whole.
  name->set_truncates_tail(true);
  panel->add_subview(name);
  auto* detail = make_label(QStringLiteral("Offline"), {80, 140, 194, 20}, 11.5, false, palette::secondary_text);
  panel->add_subview(detail);
  panel->add_subview(make_fill_box({18, 126, 256, 1}, {0.08, 0.31, 0.47, 0.85}));

  auto* settings = make_action_button(
      actions, QStringLiteral("Settings"), [this](View*) { open_settings(); }, {16, 70, 260, 42}, false);
  settings->set_title_font(platform::font(platform::FontName::EurostileExtMedium, 12));
  panel->add_subview(settings);
  auto* sign_out = make_action_button(
      actions, QStringLiteral("Sign out"), [this](View*) { this->sign_out(); }, {16, 16, 260, 42}, true);
  panel->add_subview(sign_out);
  // The line starts one point wide at the panel's middle, 292 / 2 = 146; show() widens it from
  // there to both sides.
  auto* scan = make_fill_box({146, 193, 1, 2}, palette::accent_line);
  panel->add_subview(scan);

  // shown() reads this flag, so the menu counts as closed until show() clears it.
  overlay->set_hidden(true);
  content->add_subview(overlay);
  account_menu_portrait.set(portrait);
  account_menu_name.set(name);
  account_menu_detail.set(detail);
  account_menu_sign_out_button.set(sign_out);
  account_menu_scan.set(scan);
  account_menu_panel.set(panel);
  account_menu_overlay.set(overlay);
}

void AccountMenuController::show_text(const AccountMenuText& text, ImageRef portrait, const ImageRef& placeholder) {
  if (platform::Label* name = account_menu_name.get()) {
    name->set_text(text.name);
    name->set_tool_tip(text.name);
  }
  if (platform::Label* detail = account_menu_detail.get()) {
    detail->set_text(text.status);
    detail->set_text_color(text.status_color);
  }
  // A null portrait falls back to the placeholder, so a picture from an earlier channel does not
  // stay behind.
  if (platform::ImageView* view = account_menu_portrait.get()) view->set_image(portrait ? portrait : placeholder);
  if (PointerButton* sign_out = account_menu_sign_out_button.get()) sign_out->set_enabled(text.sign_out_enabled);
}

bool AccountMenuController::shown() const { return account_menu_overlay && !account_menu_overlay->hidden(); }

void AccountMenuController::show() {
  View* overlay = account_menu_overlay.get();
  View* panel = account_menu_panel.get();
  View* scan = account_menu_scan.get();
  if (!overlay || !panel || !scan) return;
  // hide() leaves this flag set after its fade has finished. Without the reset, the next hide()
  // would return early and the menu could not be closed.
  account_menu_closing = false;
  // The starting values are set before the overlay is revealed; otherwise the panel could appear
  // at full strength, with the line still wide from the last opening, before the animations begin.
  panel->set_alpha(0);
  scan->set_frame({146, 193, 1, 2});
  overlay->set_hidden(false);
  platform::animate_alpha(panel, 1, 0.14);
  platform::animate_frame(scan, {10, 193, 272, 2}, 0.2);
}

void AccountMenuController::hide() {
  View* overlay = account_menu_overlay.get();
  View* panel = account_menu_panel.get();
  // A second call during the fade returns here, so open_settings() and overlay_opening() may both
  // ask for the menu to close without restarting the animation.
  if (!overlay || !panel || overlay->hidden() || account_menu_closing) return;
  account_menu_closing = true;
  // Just the panel fades; the overlay stays unhidden until the completion runs. shown() is
  // therefore still true during these 0.13 seconds, and account_menu_closing marks the difference.
  platform::animate_alpha(panel, 0, 0.13, hide_and_restore_alpha_block(overlay, panel));
}

void AccountMenuController::overlay_opening() {
  hide();
  if (account_button) account_button->set_enabled(false);
}

void AccountMenuController::overlays_all_closed() {
  if (account_button) account_button->set_enabled(true);
}

}  // namespace app::desktop
