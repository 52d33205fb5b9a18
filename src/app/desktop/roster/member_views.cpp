/*
 * Builds the views of one channel member in two ways. A roster row is made once without a member,
 * and show_roster_member then refills it for whichever member it has to show, reaching its
 * changing views through the row's parts and selection. The card is built whole for a single
 * member and has no refill path. Both take the icon, tint and word of a presence state from the
 * same helpers, so row and card agree. Coordinates count y upward from the bottom, so the larger y
 * is the higher line.
 */
#include "app/desktop/roster/member_views.hpp"

#include <algorithm>

#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/tooltip_background.hpp"
#include "app/desktop/model/roster_rules.hpp"
#include "app/desktop/roster/card_place.hpp"
#include "app/desktop/roster/roster_table.hpp"
#include "app/desktop/controls/text_style.hpp"
#include "app/platform/box.hpp"
#include "app/platform/image_view.hpp"
#include "chat/player_names.hpp"

namespace app::desktop {

using platform::Color;
using platform::FontName;
using platform::ImageScaling;
using platform::ImageView;
using platform::Rect;
using platform::View;

namespace {

const Color kNameColor{0.84, 0.88, 0.94, 1.0};
const Color kPresenceColor{0.49, 0.56, 0.66, 1.0};

void add_image(View* parent, ImageRef image, Rect frame) {
  auto* view = new ImageView(frame, std::move(image));
  view->set_scaling(ImageScaling::ProportionallyUpOrDown);
  parent->add_subview(view);
}

// The status icon, tinted only in game (its file is a template). True when
// it was added.
bool add_status_icon(View* parent, const AppAssets& assets, chat::PresenceState state, Rect frame) {
  // Without an icon nothing is added, and the false result lets the caller start the presence text
  // further left.
  ImageRef icon = presence_icon(assets, state);
  if (!icon) return false;
  auto* view = new ImageView(frame, std::move(icon));
  view->set_scaling(ImageScaling::ProportionallyUpOrDown);
  view->set_tint(presence_tint(state));
  parent->add_subview(view);
  return true;
}

// A name shows the characters that draw nothing, so that it cannot pass for
// another member's.
QString name_of(const chat::ChatUser& member) {
  return QString::fromStdString(chat::shown_name(member.visible_name()));
}

}  // namespace

RosterRow* make_roster_row(WindowActions* delegate, const AppAssets& assets) {
  // The starting width only; show_roster_member fits the selection box and both labels to the
  // width it is given, while heights stay fixed.
  constexpr double w = 288;
  auto* row = new RosterRow(delegate, {0, 0, w, 52});
  row->set_identifier(kRosterRowIdentifier);
  auto* selection = make_box({4, 1, w - 8, 50}, {0.07, 0.19, 0.37, 0.96}, {0.24, 0.61, 0.9, 1.0}, 1.5, 0);
  selection->set_shadow(platform::Shadow{{0.02, 0.62, 1.0, 0.86}, 8, {0, 0}});
  selection->set_hidden(true);
  // Added first, so that the portrait, icon and text draw over the box.
  row->add_subview(selection);
  row->set_selection(selection);
  auto* portrait = new ImageView({12, 7, 38, 38});
  portrait->set_scaling(ImageScaling::ProportionallyUpOrDown);
  row->add_subview(portrait);
  // The frame goes over the portrait and stands out 4 points on each side: 8 to 54 around 12 to
  // 50. It is the same for every member, so it is not kept in parts.
  if (assets.frame) add_image(row, assets.frame, {8, 3, 46, 46});
  auto* status = new ImageView({62, 9, 14, 14});
  status->set_scaling(ImageScaling::ProportionallyUpOrDown);
  row->add_subview(status);

  auto* name = make_label(QString(), {62, 26, w - 62, 16}, 13, true, kNameColor);
  name->set_label_font(platform::font(FontName::RavovureDarive, 13));
  name->set_truncates_tail(true);
  row->add_subview(name);
  auto* presence = make_label(QString(), {62, 5, w - 72, 16}, 11.5, false, kPresenceColor);
  presence->set_label_font(platform::font(FontName::EurostileRegular, 11.5));
  row->add_subview(presence);
  // show_roster_member reaches these four views only through parts; a view left null there is
  // skipped.
  row->parts = {portrait, status, name, presence};
  return row;
}

void show_roster_member(RosterRow* row, double w, const AppAssets& assets, ImageRef portrait,
                        const chat::ChatUser& member, bool selected) {
  const RosterRow::Parts& parts = row->parts;
  row->selected = selected;
  if (View* selection = row->selection()) {
    // A row narrower than 8 points gets an empty box rather than a negative width.
    selection->set_frame({4, 1, std::max(w - 8, 0.0), 50});
    // Hidden equal to selected means the box is in the wrong state; otherwise it is left alone.
    if (selection->hidden() == selected) selection->set_hidden(!selected);
  }
  // A member without a portrait or icon leaves its view empty: an empty
  // image view draws nothing.
  if (parts.portrait && parts.portrait->image() != portrait) parts.portrait->set_image(std::move(portrait));
  ImageRef icon = presence_icon(assets, member.presence_state);
  // Read before the icon is moved into its view below, since the presence text's position still
  // depends on it.
  const bool has_icon = icon != nullptr;
  if (parts.status) {
    if (parts.status->image() != icon) parts.status->set_image(std::move(icon));
    // Set even when the image stays the same, because the tint follows the presence state and not
    // the image.
    parts.status->set_tint(presence_tint(member.presence_state));
  }
  if (parts.name) {
    parts.name->set_frame({62, 26, std::max(w - 62, 0.0), 16});
    if (const QString text = name_of(member); parts.name->text() != text) parts.name->set_text(text);
  }
  if (parts.presence) {
    // The icon ends at 76, so text beside it starts at 80; without one it takes the icon's place
    // at 62. At width 288 the text is 198 or 216 wide and ends at 278 either way.
    const double x = has_icon ? 80 : 62;
    parts.presence->set_frame({x, 5, std::max(w - x - 10, 0.0), 16});
    if (const QString text = QString::fromUtf8(presence_style(member.presence_state).word);
        parts.presence->text() != text)
      parts.presence->set_text(text);
  }
}

// The value ends at 270, which leaves the same 16 points at the card's right edge as the key has
// at its left.
void add_tooltip_field_row(View* card, const QString& key, const QString& value, double y) {
  card->add_subview(make_label(key, {16, y, 72, 18}, 10, true, kPresenceColor));
  auto* label = make_label(value, {92, y, 178, 18}, 11, false, kNameColor);
  label->set_truncates_tail(true);
  card->add_subview(label);
}

View* make_member_card(const AppAssets& assets, ImageRef portrait, const chat::ChatUser& member,
                       const std::string& channel) {
  auto* card = new View({0, 0, kCardWidth, kCardHeight});
  // The background goes in before the other views, so that they draw over it.
  make_tooltip_background(card, assets.tooltip_fill, kCardWidth, kCardHeight);
  if (portrait) add_image(card, std::move(portrait), {16, 84, 48, 48});
  // Shown even when there is no portrait, so the card's layout is the same for every member.
  if (assets.frame) add_image(card, assets.frame, {12, 80, 56, 56});
  auto* name = make_label(name_of(member), {80, 108, 190, 22}, 14, true, kNameColor);
  name->set_label_font(platform::font(FontName::RavovureDarive, 14));
  name->set_truncates_tail(true);
  card->add_subview(name);
  const bool icon = add_status_icon(card, assets, member.presence_state, {80, 86, 13, 13});
  // The icon ends at 93 and the text follows at 98. The width 270 - x keeps the right end at 270,
  // level with the name's: 172 wide with an icon, 190 without.
  const double x = icon ? 98 : 80;
  card->add_subview(make_label(QString::fromUtf8(presence_style(member.presence_state).word), {x, 80.5, 270 - x, 18},
                               11.5, false, kPresenceColor));
  add_tooltip_field_row(card, QStringLiteral("CHANNEL"), QString::fromStdString(channel), 48);
  add_tooltip_field_row(card, QStringLiteral("PRESENCE"), QString::fromStdString(presence_value(member)), 20);
  card->set_alpha(0);
  return card;
}

}  // namespace app::desktop
