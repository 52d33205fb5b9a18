// The settings panel: the modal with its title, sidebar, footer and
// buttons, and the three pages with their content (background tiles, chat
// toggles, the blocked-accounts list). Built once, hidden.
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/palette.hpp"
#include "app/desktop/settings/settings_controller.hpp"
#include "app/desktop/settings/settings_controls.hpp"
#include "app/desktop/overlays/overlay_frame.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/model/chat_window_model.hpp"

namespace app::desktop {

using platform::Color;
using platform::Rect;
using platform::View;

// Makes one tile per scene of assets_.chat_backgrounds. Position i in background_tiles and
// background_rings is scene i and equals the tag on that tile's button.
void SettingsController::build_appearance_page(WindowActions& actions, View* page) {
  page->add_subview(
      make_label(QStringLiteral("Chat background"), {22, 335, 260, 20}, 12.5, true, palette::accent_text));
  page->add_subview(make_label(QStringLiteral("Choose the scene shown beneath chat messages."), {22, 309, 540, 20},
                               11.2, false, palette::secondary_text));
  // These pointers are weak: an entry turns null when its view is deleted, so it must be tested
  // before use.
  std::vector<QPointer<platform::Box>> tiles;
  std::vector<QPointer<platform::Box>> rings;
  const auto& scenes = assets_.chat_backgrounds;
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    // The click handler keeps `this`, so the controller must outlive the tile's button.
    const BackgroundTile t =
        make_background_tile(actions, *this, page, i, QString::fromStdString(scenes[i].first), scenes[i].second,
                             [this](View* sender) { select_settings_background(sender); });
    tiles.push_back(t.tile);
    rings.push_back(t.ring);
  }
  background_tiles = std::move(tiles);
  background_rings = std::move(rings);
}

// Makes one row per entry of kChatToggles, with the box and the mark of row i at position i of
// their lists. The state of the marks is left to show_check_marks, called once the panel is built.
void SettingsController::build_chat_page(WindowActions& actions, View* page) {
  std::vector<QPointer<platform::Box>> boxes;
  std::vector<QPointer<platform::ImageView>> marks;
  for (std::size_t i = 0; i < kChatToggles.size(); ++i) {
    const SettingToggle t =
        make_setting_toggle(actions, *this, page, i, [this](View* sender) { toggle_chat_setting(sender); });
    boxes.push_back(t.check_box);
    marks.push_back(t.check_mark);
  }
  setting_check_boxes = std::move(boxes);
  setting_check_marks = std::move(marks);
}

void SettingsController::build_privacy_page(View* page) {
  page->add_subview(
      make_label(QStringLiteral("Blocked Battle.net accounts"), {22, 341, 380, 22}, 13, true, palette::accent_text));
  // A starting text; build_settings_panel hands over the real accounts once the views exist.
  auto* count = make_label(QStringLiteral("0 blocked"), {476, 341, 190, 20}, 10.2, false, palette::secondary_text);
  count->set_alignment(platform::TextAlignment::Right);
  page->add_subview(count);
  page->add_subview(make_label(QStringLiteral("Accounts currently ignored by your Battle.net account."),
                               {22, 319, 560, 18}, 10.2, false, palette::secondary_text));
  // The list lies 3 points inside this box on every side (25 to 669 within 22 to 672), so the
  // border stays in view; the box goes in first to lie behind it.
  page->add_subview(make_box({22, 18, 650, 286}, {0.024, 0.039, 0.058, 1}, palette::panel_border, 1, 1));
  auto* list = new platform::ScrollView({25, 21, 644, 280});
  list->set_draws_background(false);
  page->add_subview(list);
  privacy_list.set(list);
  privacy_count.set(count);
}

// Builds the modal from back to front and returns its three outer views without registering them,
// which is left to build_settings_panel. The lists of buttons, pages, tiles and switches are
// stored in members on the way.
SettingsFrame SettingsController::build(WindowActions& actions, View* content) {
  const auto [overlay, dimmer] = make_shielded_overlay(content, {0, 0.01, 0.02, 0.32});
  View* modal = add_centred_modal(overlay, kSettingsPanelSize);
  make_modal_frame(modal, assets_);
  // The footer strip ends at y 88 and the pages start at y 89, so the two do not overlap.
  modal->add_subview(make_fill_box({235, 17, 692, 71}, {0.008, 0.03, 0.05, 0.99}));
  modal->add_subview(make_box({234, 16, 694, 510}, Color::clear(), palette::panel_border, 1, 2));
  make_modal_title(modal, assets_.modal_title_band, {84, 530, 776, 90}, QStringLiteral("SETTINGS"), {272, 568, 400, 30},
                   20.5);

  std::vector<QPointer<SettingsPageButton>> buttons;
  for (std::size_t i = 0; i < kSettingsPageNames.size(); ++i) {
    // As y grows upward, each later button goes lower: 488, 414, 340. A step of 74 for 64-point
    // buttons leaves a gap of 10.
    const Rect frame{28, 488 - 74.0 * double(i), 190, 64};
    auto* button = make_settings_page_button(actions, QString::fromUtf8(kSettingsPageNames[i]), int(i), frame,
                                             [this](View* sender) { select_page(sender->tag()); });
    modal->add_subview(button);
    buttons.push_back(button);
  }

  std::vector<QPointer<View>> pages;
  for (std::size_t i = 0; i < kSettingsPageNames.size(); ++i) {
    // The pages share one frame and none is hidden here; settling which one shows is left to
    // show_current_page.
    auto* page = new View({234, 89, 694, 515});
    page->add_subview(
        make_label(QString::fromUtf8(kSettingsPageNames[i]), {22, 385, 400, 30}, 20, true, palette::primary_text));
    // These numbers follow the order of kSettingsPageNames, so reordering the names means changing
    // them too.
    if (i == 0) build_appearance_page(actions, page);
    if (i == 1) build_chat_page(actions, page);
    if (i == 2) build_privacy_page(page);
    modal->add_subview(page);
    pages.push_back(page);
  }

  modal->add_subview(make_label(QStringLiteral("Changes apply immediately and are remembered across launches."),
                                {254, 43, 500, 16}, 10.5, false, palette::secondary_text));
  auto* done = make_action_button(
      actions, QStringLiteral("Done"), [this](View*) { close_settings(); }, {774, 29, 142, 42}, true);
  done->set_title_font(platform::font(platform::FontName::EurostileExtMedium, 12));
  modal->add_subview(done);
  auto* close = make_close_button(actions, [this](View*) { close_settings(); }, {899, 576, 28, 26});
  close->setToolTip(QStringLiteral("Close Settings"));
  modal->add_subview(close);

  settings_page_buttons = std::move(buttons);
  settings_pages = std::move(pages);

  // Hidden before it joins the content, so the panel is not seen while the window is being set up.
  overlay->set_hidden(true);
  content->add_subview(overlay);
  return {overlay, dimmer, modal};
}

// build must come first, because it makes the views that the later calls fill. The panel then
// takes up the current chat options and blocked accounts instead of waiting for a change to be
// reported.
void SettingsController::build_settings_panel(WindowActions& actions, View* content) {
  const SettingsFrame frame = build(actions, content);
  OverlayViews& o = overlays_.views(OverlayKind::Settings);
  o.overlay.set(frame.overlay);
  o.dimmer.set(frame.dimmer);
  o.modal.set(frame.modal);
  select_chat_background();
  show_check_marks(model_.transcript_options());
  render_blocked_accounts(social_.blocked_accounts());
  show_current_page();
}

}  // namespace app::desktop
