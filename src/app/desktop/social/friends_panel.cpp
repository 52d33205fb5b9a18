// The friends panel: a list page and a conversation page side by side on a
// track that slides inside a clipping view.
#include "app/desktop/social/social_controller.hpp"
#include "app/desktop/overlays/overlay_controller.hpp"
#include "app/desktop/overlays/overlay_frame.hpp"
#include "app/desktop/controls/resources.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/palette.hpp"

namespace app::desktop {

using platform::Color;
using platform::FontName;
using platform::Rect;
using platform::View;
namespace mask = platform::mask;

namespace {

// Builds the friends panel's fixed views once and hands them to the controller, which later fills,
// slides and hides them. Two pages 400 wide lie side by side on a track 800 wide inside a clip as
// wide as one page, so moving the track to -400 swaps the list for the conversation. Clicks only
// call controller methods; the views change when the model's changes come back. The overlay starts
// hidden, and the button built for the chrome toggles it.
const Color kPrimaryText = palette::primary_text;
const Color kSecondaryText = palette::secondary_text;

// Serves both the friends list and the transcript. With no background of its own, what lies behind
// the pages shows through, including the fill the track gets during a slide.
platform::ScrollView* make_list_scroll(Rect frame) {
  auto* scroll = new platform::ScrollView(frame);
  scroll->set_draws_background(false);
  return scroll;
}

}  // namespace

// Returns the page without a parent, at the origin; build_friends_panel moves it to the track's
// right half. The views are stored in members at the end, because rendering and sending reach them
// only through those.
View* SocialController::build_conversation_page(WindowActions& actions) {
  const AppAssets& assets = actions.assets();
  auto* page = new View({0, 0, 400, 378});

  // The click only closes the conversation in the model. The slide back to the list follows when
  // apply handles that change.
  auto* back = new PointerButton(QStringLiteral("\u2039  Friends"), &actions, [this](View*) { close_conversation(); });
  back->set_frame({14, 356, 110, 22});
  back->setToolTip(QStringLiteral("Back to the friends list"));
  back->set_bordered(false);
  flatten_button_cell(back);
  back->set_title_font(platform::font(FontName::EurostileRegular, 13));
  back->set_content_tint(palette::whisper_muted);
  page->add_subview(back);

  auto* portrait = new platform::ImageView({18, 294, 42, 42}, assets.friend_placeholder);
  portrait->set_scaling(platform::ImageScaling::ProportionallyUpOrDown);
  page->add_subview(portrait);
  auto* name = make_label(QString(), {68, 316, 240, 22}, 15, true, kPrimaryText);
  // One line: a long name is cut, the mark after it never.
  name->set_truncates_tail(true);
  page->add_subview(name);
  auto* status_icon = new platform::ImageView({68, 297.5, 14, 14});
  status_icon->set_scaling(platform::ImageScaling::ProportionallyUpOrDown);
  page->add_subview(status_icon);
  auto* status = make_label(QString(), {88, 293, 210, 16}, 12.5, false, kSecondaryText);
  page->add_subview(status);
  page->add_subview(make_fill_box({18, 282, 364, 1}, palette::whisper_border));
  // Fits between its neighbours: from 66 to 274, it leaves 10 above the input's surround, which
  // ends at 56, and 8 below the divider at 282.
  auto* transcript = make_list_scroll({18, 66, 364, 208});
  page->add_subview(transcript);

  page->add_subview(make_box({18, 20, 364, 36}, palette::whisper_fill, palette::whisper_border, 1, 2));
  // One font for both the metrics that place the field and the field itself; if they differed, the
  // text would sit off the middle.
  const QFont font = platform::font(FontName::RavovureDarive, 13.5);
  // The field's glyphs sit optically in the middle of the surround.
  auto* field = new platform::TextField(metric_label_frame({30, 20, 340, 36}, platform::metrics(font)));
  field->set_font(font);
  set_placeholder(field, QStringLiteral("Write a message"));
  field->set_text_color(kPrimaryText);
  hold_one_message(field);
  connect_text_field(actions, field, [this](View*) { send_conversation_message(); });
  page->add_subview(field);

  conversation_portrait.set(portrait);
  conversation_name.set(name);
  conversation_status.set(status);
  conversation_status_icon.set(status_icon);
  conversation_scroll.set(transcript);
  conversation_input.set(field);
  return page;
}

// Stacking follows the order of adding: dimmer, then modal, then the pages and the close button
// within it. The members must be set before render_friends runs, as it returns at once without a
// list.
void SocialController::build_friends_panel(WindowActions& actions, OverlayController& overlays, View* content) {
  const AppAssets& assets = actions.assets();
  auto* overlay = new View(content->bounds());
  overlay->set_autoresizing_mask(mask::fill);
  // Covers the whole overlay behind the modal, so a click beside the panel closes it.
  auto* dimmer = make_backdrop_button(actions, overlay->bounds(), [this](View*) { close_friends(); });
  overlay->add_subview(dimmer);

  // Anchored to the window's bottom-right corner.
  auto* modal = new View({758, 88, 400, 440});
  modal->set_autoresizing_mask(mask::min_x | mask::max_y);
  // In the overlay before it is dressed: its frame's shadow and glows
  // lie beside it there.
  overlay->add_subview(modal);
  platform::ImageView* frame_image = make_modal_frame(modal, assets);
  make_modal_title(modal, assets.modal_title_band, {28, 378, 344, 56}, QStringLiteral("SOCIAL"), {76, 400, 248, 24},
                   18);

  // As wide as one page, so the half of the track outside it is cut off.
  auto* clip = new View({0, 0, 400, 378});
  // A box: the slide paints it behind both pages.
  auto* track = new platform::Box({0, 0, 800, 378});
  auto* list_page = new View({0, 0, 400, 378});
  auto* online = make_label(QStringLiteral("0 online"), {214, 294, 116, 18}, 12, false, kSecondaryText);
  // Hidden, though update_friends_online_count still writes to it.
  online->set_hidden(true);
  list_page->add_subview(online);
  // The width of this view's content area is what render_friends takes as the row width.
  auto* list = make_list_scroll({18, 20, 364, 348});
  list_page->add_subview(list);
  track->add_subview(list_page);

  View* conversation_page = build_conversation_page(actions);
  // Must equal one page's width and match the track's conversation position of -400; otherwise the
  // slide would stop between pages.
  conversation_page->set_origin({400, 0});
  track->add_subview(conversation_page);
  clip->add_subview(track);
  // The frame's border is drawn over the pages; it takes no clicks.
  if (frame_image)
    modal->add_subview_below(clip, frame_image);
  else
    modal->add_subview(clip);

  modal->add_subview(make_close_button(actions, [this](View*) { close_friends(); }, {362, 396, 26, 26}));

  // toggle_friends and panel_shown read this flag to tell whether the panel is open, so it has to
  // start closed.
  overlay->set_hidden(true);
  content->add_subview(overlay);

  // All three views are needed: toggle_friends won't open the panel if one is missing.
  OverlayViews& o = overlays.views(OverlayKind::Friends);
  friends_list.set(list);
  friends_list_pane.set(list_page);
  friends_detail_pane.set(conversation_page);
  friends_track.set(track);
  friends_count.set(online);
  o.dimmer.set(dimmer);
  o.modal.set(modal);
  o.overlay.set(overlay);
  render_friends();
}

void SocialController::build_friends_button(View* chrome) {
  auto* friends = new PointerButton(QString(), &actions_, [this](View*) { toggle_friends(); });
  friends->set_frame({1102, 22, 56, 42});
  auto* plate = make_box({0, 0, 56, 42}, {0.063, 0.102, 0.165, 1}, {0.173, 0.259, 0.365, 1}, 1, 2);
  // The plate covers the whole button, so it must let the mouse through for clicks to reach the
  // button beneath.
  plate->setAttribute(Qt::WA_TransparentForMouseEvents);
  friends->add_subview(plate);
  friends->set_plate(plate);
  friends->set_bordered(false);
  friends->setToolTip(QStringLiteral("Friends and private messages"));
  friends->set_autoresizing_mask(mask::min_x);
  auto* icon = new platform::ImageView({14, 7, 28, 28}, assets_.friends);
  icon->set_scaling(platform::ImageScaling::ProportionallyUpOrDown);
  friends->add_subview(icon);

  // A sibling of the button, not its child, because it overhangs the corner: it reaches 1162
  // across and 78.5 up, while the button ends at 1158 and 64, and a child widget would be cut
  // there.
  auto* badge_box = make_box({1143, 60.5, 19, 18}, {0.235, 0.498, 0.831, 1}, {0.549, 0.725, 0.91, 1}, 1, 2);
  // The same mask as the button's, so the two move together when the window is resized.
  badge_box->set_autoresizing_mask(mask::min_x);
  auto* badge = make_label(QStringLiteral("0"), {0, -2, 19, 18}, 11, false, {1, 1, 1, 1});
  badge->set_label_font(platform::font(platform::FontName::EurostileRegular, 11));
  badge->set_alignment(platform::TextAlignment::Center);
  badge_box->add_subview(badge);

  chrome->add_subview(friends);
  chrome->add_subview(badge_box);
  // From here on update_friends_online_count replaces the initial 0, also while the panel is
  // closed.
  friends_online_badge.set(badge);
}

}  // namespace app::desktop
