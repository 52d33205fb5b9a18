// The settings panel's frame: the modal with its title, footer, buttons and
// three pages (their content is added by the pages' own builders), and the
// Privacy page's list.
#include "app/desktop/app_delegate.hpp"
#include "app/desktop/builders.hpp"
#include "app/desktop/construction.hpp"
#include "app/desktop/modal_window.hpp"

namespace app::desktop {

using platform::Color;
using platform::Rect;
using platform::View;
namespace mask = platform::mask;

namespace {

const Color kPrimaryText{0.84, 0.88, 0.94, 1};
const Color kSecondaryText{0.49, 0.56, 0.66, 1};
const Color kPanelBorder{0.08, 0.31, 0.47, 0.85};

platform::Box* box(Rect frame, Color fill, Color border, double border_width, double radius) {
  auto* b = new platform::Box(frame);
  b->set_fill(fill);
  b->set_border_color(border);
  b->set_border_width(border_width);
  b->set_corner_radius(radius);
  return b;
}

}  // namespace

void build_settings_frame(AppDelegate& delegate, View* content) {
  AppDelegateState& s = delegate.state();
  const Rect bounds = content->bounds();
  auto* overlay = new ModalShield(bounds);
  overlay->set_autoresizing_mask(mask::fill);
  auto* dimmer = make_fill_box(overlay->bounds(), {0, 0.01, 0.02, 0.32});
  dimmer->set_autoresizing_mask(mask::fill);
  overlay->add_subview(dimmer);

  auto* modal = new View({(bounds.width - 944) / 2, (bounds.height - 620) / 2, 944, 620});
  modal->set_autoresizing_mask(mask::centred);
  // In the overlay before it is dressed: its frame's shadow and glows
  // lie beside it there.
  overlay->add_subview(modal);
  make_modal_frame(modal, s.assets);
  modal->add_subview(box({235, 17, 692, 71}, {0.008, 0.03, 0.05, 0.99}, Color::clear(), 0, 0));
  modal->add_subview(box({234, 16, 694, 510}, Color::clear(), kPanelBorder, 1, 2));
  make_modal_title(modal, s.assets.modal_title_band, {84, 530, 776, 90}, QStringLiteral("SETTINGS"),
                   {272, 568, 400, 30}, 20.5);

  // Only the page chosen last is shown.
  const char* const titles[] = {"Appearance", "Chat", "Privacy"};
  View* privacy_page = nullptr;
  for (std::size_t i = 0; i < std::size(titles); ++i) {
    auto* page = new View({234, 89, 694, 515});
    page->add_subview(make_label(QString::fromUtf8(titles[i]), {22, 385, 400, 30}, 20, true, kPrimaryText));
    page->set_hidden(i != s.settings_page);
    modal->add_subview(page);
    privacy_page = page;
  }

  privacy_page->add_subview(make_label(QStringLiteral("Blocked Battle.net accounts"), {22, 341, 380, 22}, 13, true,
                                       {0.42, 0.76, 0.95, 1}));
  auto* count = make_label(QStringLiteral("0 blocked"), {476, 341, 190, 20}, 10.2, false, kSecondaryText);
  count->set_alignment(platform::TextAlignment::Right);
  privacy_page->add_subview(count);
  privacy_page->add_subview(make_label(QStringLiteral("Accounts currently ignored by your Battle.net account."),
                                       {22, 319, 560, 18}, 10.2, false, kSecondaryText));
  privacy_page->add_subview(box({22, 18, 650, 286}, {0.024, 0.039, 0.058, 1}, kPanelBorder, 1, 1));
  auto* list = new platform::ScrollView({25, 21, 644, 280});
  list->set_draws_background(false);
  privacy_page->add_subview(list);

  modal->add_subview(make_label(QStringLiteral("Changes apply immediately and are remembered across launches."),
                                {254, 43, 500, 16}, 10.5, false, kSecondaryText));
  auto* done = make_action_button(delegate, QStringLiteral("Done"), Action::closeSettings, {774, 29, 142, 42}, true);
  done->set_title_font(platform::font(platform::FontName::EurostileExtMedium, 12));
  modal->add_subview(done);
  auto* close = new PointerButton(QStringLiteral("\u00D7"), &delegate, Action::closeSettings);
  close->set_frame({899, 576, 28, 26});
  close->set_bordered(false);
  close->set_title_font(platform::font(platform::FontName::EurostileBold, 18));
  close->set_content_tint(kPrimaryText);
  close->setToolTip(QStringLiteral("Close Settings"));
  modal->add_subview(close);

  overlay->set_hidden(true);
  content->add_subview(overlay);

  OverlayViews& o = s.overlay(OverlayKind::Settings);
  o.dimmer.set(dimmer);
  o.modal.set(modal);
  o.overlay.set(overlay);
  s.privacy_list.set(list);
  s.privacy_count.set(count);
}

}  // namespace app::desktop
