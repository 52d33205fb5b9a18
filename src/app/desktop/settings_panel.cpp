// The settings panel's frame: the modal with its title, footer, buttons and
// three pages (their content is added by the pages' own builders), and the
// Privacy page's list.
#include "app/desktop/app_delegate.hpp"
#include "app/desktop/builders.hpp"
#include "app/desktop/construction.hpp"
#include "app/desktop/modal_window.hpp"
#include "app/desktop/palette.hpp"

namespace app::desktop {

using platform::Color;
using platform::Rect;
using platform::View;
namespace mask = platform::mask;

namespace {

const Color kPrimaryText = palette::primary_text;
const Color kSecondaryText = palette::secondary_text;

}  // namespace

// Builds the whole panel hidden and files its views in the delegate's state. The assets must be
// loaded and settings_page set before the call, as both are read while building.
void build_settings_frame(AppDelegate& delegate, View* content) {
  AppDelegateState& s = delegate.state();
  const auto [overlay, dimmer] = make_shielded_overlay(content, {0, 0.01, 0.02, 0.32});
  View* modal = add_centred_modal(overlay, {944, 620});
  make_modal_frame(modal, s.assets);
  modal->add_subview(make_fill_box({235, 17, 692, 71}, {0.008, 0.03, 0.05, 0.99}));
  modal->add_subview(make_box({234, 16, 694, 510}, Color::clear(), palette::panel_border, 1, 2));
  make_modal_title(modal, s.assets.modal_title_band, {84, 530, 776, 90}, QStringLiteral("SETTINGS"),
                   {272, 568, 400, 30}, 20.5);

  // Only the page chosen last is shown.
  const char* const titles[] = {"Appearance", "Chat", "Privacy"};
  // Overwritten on each pass, so after the loop it is the last page; Privacy must stay last in
  // `titles` for the content below to land on it.
  View* privacy_page = nullptr;
  for (std::size_t i = 0; i < std::size(titles); ++i) {
    // Starts at y 89, just above the footer strip, which ends at 17 + 71 = 88.
    auto* page = new View({234, 89, 694, 515});
    page->add_subview(make_label(QString::fromUtf8(titles[i]), {22, 385, 400, 30}, 20, true, kPrimaryText));
    // With settings_page 1, pages 0 and 2 are hidden. The value is read only while building, so a
    // later switch has to update the pages itself.
    page->set_hidden(i != s.settings_page);
    modal->add_subview(page);
    privacy_page = page;
  }

  privacy_page->add_subview(make_label(QStringLiteral("Blocked Battle.net accounts"), {22, 341, 380, 22}, 13, true,
                                       palette::accent_text));
  auto* count = make_label(QStringLiteral("0 blocked"), {476, 341, 190, 20}, 10.2, false, kSecondaryText);
  count->set_alignment(platform::TextAlignment::Right);
  privacy_page->add_subview(count);
  privacy_page->add_subview(make_label(QStringLiteral("Accounts currently ignored by your Battle.net account."),
                                       {22, 319, 560, 18}, 10.2, false, kSecondaryText));
  // Goes in before the list and is 3 points larger on every side, so its border frames the rows.
  privacy_page->add_subview(make_box({22, 18, 650, 286}, {0.024, 0.039, 0.058, 1}, palette::panel_border, 1, 1));
  auto* list = new platform::ScrollView({25, 21, 644, 280});
  // Lets the fill of the box behind show through.
  list->set_draws_background(false);
  privacy_page->add_subview(list);

  modal->add_subview(make_label(QStringLiteral("Changes apply immediately and are remembered across launches."),
                                {254, 43, 500, 16}, 10.5, false, kSecondaryText));
  // Done and the close button send the same action, so both ways out take one path.
  auto* done = make_action_button(delegate, QStringLiteral("Done"), Action::closeSettings, {774, 29, 142, 42}, true);
  done->set_title_font(platform::font(platform::FontName::EurostileExtMedium, 12));
  modal->add_subview(done);
  auto* close = make_close_button(delegate, Action::closeSettings, {899, 576, 28, 26});
  close->setToolTip(QStringLiteral("Close Settings"));
  modal->add_subview(close);

  // Hiding comes before adding, so the overlay does not appear along with the content.
  overlay->set_hidden(true);
  content->add_subview(overlay);

  OverlayViews& o = s.overlay(OverlayKind::Settings);
  o.dimmer.set(dimmer);
  o.modal.set(modal);
  o.overlay.set(overlay);
  // Kept so that the rows and the count can be filled in later, as no row is added here.
  s.privacy_list.set(list);
  s.privacy_count.set(count);
}

}  // namespace app::desktop
