// The two panels of the connection: the overlay that follows a connection
// attempt, and the warning that an established connection was lost.
#include "app/desktop/connection/connection_controller.hpp"
#include "app/desktop/overlays/overlay_controller.hpp"
#include "app/desktop/overlays/overlay_frame.hpp"
#include "app/desktop/controls/resources.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/controls/palette.hpp"

namespace app::desktop {

using platform::Color;
using platform::Rect;
using platform::View;
namespace mask = platform::mask;

namespace {

const Color kSecondaryText = palette::secondary_text;
// Channels run red, green, blue, alpha from 0 to 1, so at 0.68 the content still shows faintly
// behind either panel.
const Color kDimmer{0, 0.01, 0.02, 0.68};

}  // namespace

// Builds the overlay once, hidden, with placeholder texts; later changes go through the views
// stored at the end. Frames are measured from the modal's bottom-left corner with y growing
// upward, so in the 250-point-high modal the button at y 20 is at the bottom and the title band at
// y 181 near the top.
void ConnectionController::build_connection_overlay(WindowActions& actions, OverlayController& overlays,
                                                    View* content) {
  const AppAssets& assets = actions.assets();
  const auto [overlay, dimmer] = make_shielded_overlay(content, kDimmer);
  View* modal = add_centred_modal(overlay, {540, 250});
  make_modal_frame(modal, assets);
  make_modal_title(modal, assets.modal_title_band, {24, 181, 492, 57}, QStringLiteral("BATTLE.NET CONNECTION"),
                   {54, 205, 432, 22}, 15.5);

  auto* title = make_label(QStringLiteral("GETTING READY"), {42, 142, 400, 24}, 17, true, palette::primary_text);
  modal->add_subview(title);
  auto* detail = make_label(QStringLiteral("Starting the connection."), {42, 120, 420, 18}, 12, false, kSecondaryText);
  modal->add_subview(detail);
  modal->add_subview(make_fill_box({42, 88, 456, 4}, {0.04, 0.1, 0.14, 1}));
  // The fill starts at width 0 on top of the track and shares its origin. The track's 456 points
  // must match ConnectionProgress::kTrack, because width() gives the fill in those points: a shown
  // fraction of 0.25 is 114 points.
  auto* fill = make_fill_box({42, 88, 0, 4}, palette::accent_line);
  modal->add_subview(fill);
  // Right-aligned so that the text ends where the track and the button do: 338 + 160, 42 + 456 and
  // 366 + 132 are all 498.
  auto* step = make_label(QString(), {338, 66, 160, 16}, 11.5, false, kSecondaryText);
  step->set_alignment(platform::TextAlignment::Right);
  modal->add_subview(step);
  // The callback holds a plain pointer to this controller, so the controller has to live as long
  // as the button can be pressed.
  auto* button = make_action_button(
      actions, QStringLiteral("Cancel"), [this](View*) { press_overlay_button(); }, {366, 20, 132, 36}, false);
  modal->add_subview(button);

  // Hidden before it joins the content, so that building the panel does not show it.
  overlay->set_hidden(true);
  content->add_subview(overlay);

  OverlayViews& o = overlays.views(OverlayKind::Connection);
  connection_progress.set(fill);
  o.overlay.set(overlay);
  o.dimmer.set(dimmer);
  o.modal.set(modal);
  connection_title.set(title);
  connection_detail.set(detail);
  connection_step.set(step);
  connection_button.set(button);
}

// Lays this modal out by hand in warm colours instead of using make_modal_frame. Subviews stack in
// the order they are added: card, glows, hex patterns, texts, buttons and the frame last, so
// moving an add call changes what covers what.
void ConnectionController::build_disconnect_warning(WindowActions& actions, OverlayController& overlays,
                                                    View* content) {
  const AppAssets& a = actions.assets();
  const auto [overlay, dimmer] = make_shielded_overlay(content, kDimmer);

  const Rect bounds = content->bounds();
  // Centred by hand from the content's present size: in 1000 by 700 points the origin is (190,
  // 195). The mask then has to keep it there when the content is resized.
  auto* modal = new platform::Box({(bounds.width - 620) / 2, (bounds.height - 310) / 2, 620, 310});
  modal->set_autoresizing_mask(mask::centred);
  // Leaves an even 18-point margin: 18 + 584 + 18 = 620 and 18 + 274 + 18 = 310. The card and its
  // twin share this frame and fill, since a twin that did not coincide with the card would show
  // beside it.
  const Rect card_frame{18, 18, 584, 274};
  const Color card_fill{0.105, 0.058, 0.016, 0.99};
  overlay->add_subview(modal);
  auto* card = new platform::Box(card_frame);
  card->set_fill(card_fill);
  // The card's deep shadow reaches past the modal's edge, where Qt would
  // clip it: a twin of the card under the modal casts it.
  modal->overflow(60);
  auto* shadow = new platform::Box(card_frame);
  shadow->set_fill(card_fill);
  shadow->set_shadow(platform::Shadow{{0, 0, 0, 0.92}, 28, {0, -11}});
  modal->add_overflow_subview(shadow);
  modal->add_subview(card);

  // The two halves meet at x 310, the modal's middle. The hex images below overlap instead: the
  // bottom one reaches up to y 167 and the top one starts at 135.
  add_image_view(modal, a.warning_glow_left, {0, 0, 310, 310}, 0.42);
  add_image_view(modal, a.warning_glow_right, {310, 0, 310, 310}, 0.42);
  add_image_view(modal, a.warning_hex_top, {4, 135, 612, 145}, 0.3);
  add_image_view(modal, a.warning_hex_bottom, {4, 22, 612, 145}, 0.24);

  const Color ivory{1, 0.98, 0.91, 1};
  auto* title = make_label(QStringLiteral("ERROR"), {80, 237, 460, 38}, 26, true, ivory);
  const QFont title_font = platform::font(platform::FontName::EurostileExtMedium, 26);
  title->set_label_font(title_font);
  title->set_alignment(platform::TextAlignment::Center);
  platform::AttributedString text;
  // The styled text repeats the word, font and colour already given to the label, so a change to
  // one has to be made to the other as well.
  append_styled_text(text, QStringLiteral("ERROR"), title_font, ivory, {platform::TextAlignment::Center, 0, 0});
  title->set_attributed_text(std::move(text));
  // The orange glow around the letters.
  title->set_shadow(platform::Shadow{{1, 0.48, 0.06, 0.9}, 7, {0, 0}});
  modal->add_subview(title);

  auto* message = make_label(QStringLiteral("The connection to Battle.net was lost. Reconnect or quit Valtrice."),
                             {34, 140, 552, 48}, 19.5, false, {0.93, 0.78, 0.55, 1});
  message->set_alignment(platform::TextAlignment::Center);
  // Its tooltip is the reason of the loss, so the message must fit whole.
  message->set_shrinks_to_fit(true);
  modal->add_subview(message);
  // The buttons sit symmetrically: 117 + 185 + 16 + 185 + 117 = 620.
  modal->add_subview(make_action_button(
      actions, QStringLiteral("Quit"), [this](View*) { quit_after_disconnect(); }, {117, 45, 185, 50}, true));
  modal->add_subview(make_action_button(
      actions, QStringLiteral("Reconnect"), [this](View*) { reconnect_after_disconnect(); }, {318, 45, 185, 50}, true));
  // Decoration over everything; image views take no clicks, so the buttons
  // beneath still get theirs.
  add_image_view(modal, a.warning_frame, {0, 0, 620, 310}, 1);

  overlay->set_hidden(true);
  content->add_subview(overlay);

  OverlayViews& o = overlays.views(OverlayKind::DisconnectWarning);
  // The message is the one text of this panel that stays reachable after building; the title and
  // both buttons are fixed here.
  disconnect_warning_detail.set(message);
  o.dimmer.set(dimmer);
  o.modal.set(modal);
  o.overlay.set(overlay);
}

}  // namespace app::desktop
