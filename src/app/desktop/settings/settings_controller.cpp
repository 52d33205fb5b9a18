/*
 * Runs the settings panel: opens and closes it, switches its pages, applies and saves the user's
 * choices, and draws the help bubble and the blocked accounts. A click arrives as a view whose tag
 * is an index into the scenes or kChatToggles; the choice is saved, then the panel is redrawn to
 * match. Hover events arrive by key through help_tip_hovered, which restyles the control before it
 * shows or removes the single bubble. Panel views are held by QPointer, which turns null when its
 * view is destroyed, and page switches that overlap are told apart by settings_page_generation.
 */
#include "app/desktop/settings/settings_controller.hpp"

#include <QFontMetricsF>

#include <algorithm>
#include <optional>
#include <variant>

#include "app/desktop/controls/animation_helpers.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/palette.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/model/social_model.hpp"
#include "app/desktop/settings/chat_toggles.hpp"
#include "app/desktop/settings/help_bubble.hpp"
#include "app/desktop/settings/settings_controls.hpp"
#include "app/desktop/settings/settings_rules.hpp"
#include "app/desktop/store/settings.hpp"

namespace app::desktop {

using platform::View;

namespace {

// A row's detail text in a label `width` wide: a full name too long for it
// is cut with "…" so that the account's number stays in view.
QString fitted_detail_text(const chat::BlockedAccount& account, const QFont& font, double width) {
  const QString whole = QString::fromStdString(blocked_detail_text(account));
  if (!account.full_name) return whole;
  const QFontMetricsF metrics(font);
  // The label keeps two points clear on either side.
  const double room = width - 4;
  if (metrics.horizontalAdvance(whole) <= room) return whole;
  const QString full = QString::fromStdString(*account.full_name);
  // This relies on the detail text starting with the full name: what follows its length is the
  // number. The length is counted on the QString, not the UTF-8 bytes, so a name with accents is
  // split at the right place.
  const QString number = whole.mid(full.size());
  // The name gets the room the number leaves; when the number alone is too wide that room is held
  // at 0 instead of going negative.
  return metrics.elidedText(full, Qt::ElideRight, std::max(0.0, room - metrics.horizontalAdvance(number))) + number;
}

}  // namespace

// All arguments are kept as references, so they must outlive the controller. chat_background_index
// is shared with its owner: a scene chosen here is written straight into it.
SettingsController::SettingsController(const AppAssets& assets, ChatWindowModel& model, ChangeDispatcher& changes,
                                       OverlayController& overlays, Defaults& defaults,
                                       std::size_t& chat_background_index)
    : assets_(assets),
      model_(model),
      social_(model.social()),
      changes_(changes),
      overlays_(overlays),
      defaults_(defaults),
      chat_background_index_(chat_background_index) {}

void SettingsController::request_settings() {
  if (overlays_.any_visible()) return;
  show_settings();
}

void SettingsController::show_settings() {
  OverlayViews& o = overlays_.views(OverlayKind::Settings);
  if (!o.overlay || !o.dimmer || !o.modal || !o.overlay->hidden()) return;
  // Were the flag left set from an earlier close, close_settings would take the next request for a
  // repeat and leave the panel open.
  settings_closing = false;
  const platform::Rect bounds = o.overlay->bounds();
  // An overlay of 1200 x 800 puts the modal at (128, 90). This is worked out at each opening, so
  // it follows the overlay's current size.
  o.modal->set_frame({(bounds.width - 944) / 2, (bounds.height - 620) / 2, 944, 620});
  overlays_.present(OverlayKind::Settings, false);
}

void SettingsController::close_settings() {
  OverlayViews& o = overlays_.views(OverlayKind::Settings);
  if (!o.overlay || !o.dimmer || !o.modal || o.overlay->hidden()) return;
  // The exchange sets the flag and tests its old value in one step, so a second request during the
  // closing animation stops here and dismiss is called once.
  if (std::exchange(settings_closing, true)) return;
  remove_help_bubble();
  overlays_.dismiss(OverlayKind::Settings, false);
}

void SettingsController::show_scene_in(platform::ImageView* view, std::function<void()> shown) {
  scene_view_ = view;
  scene_shown_ = std::move(shown);
  select_chat_background();
}

void SettingsController::select_chat_background() {
  // The index was checked against the loaded scenes when it was read or
  // chosen; the check here keeps a stale one from reaching past the list.
  const auto& scenes = assets_.chat_backgrounds;
  if (scene_view_ && chat_background_index_ < scenes.size()) {
    scene_view_->set_image(scenes[chat_background_index_].second);
    if (scene_shown_) scene_shown_();
  }
  // The tiles are restyled even when there is no scene view or the index is stale; an index past
  // the tiles lights none of them.
  style_tiles(chat_background_index_);
}

void SettingsController::select_settings_background(const View* sender) {
  if (!sender) return;
  // A tag outside the loaded scenes (a negative one included) names none.
  const int tag = sender->tag();
  if (tag < 0 || std::size_t(tag) >= assets_.chat_backgrounds.size()) return;
  // The index must be set before select_chat_background, which reads it, and the ring flashes
  // last, over tiles already restyled. Clicking the chosen tile again goes through the same steps.
  chat_background_index_ = std::size_t(tag);
  defaults_.set_integer(keys::chat_background_index, tag);
  select_chat_background();
  flash_ring(std::size_t(tag));
}

void SettingsController::toggle_chat_setting(const View* sender) {
  if (!sender) return;
  const std::optional<std::size_t> index = chat_toggle_tagged(sender->tag());
  if (!index) return;
  const ChatToggle& toggle = kChatToggles[*index];
  TranscriptOptions options = model_.transcript_options();
  // This refers into the local copy of the options, so the flip reaches the saved value and the
  // check marks at once, but the model only through set_transcript_options below.
  bool& on = options.*toggle.option;
  on = !on;
  defaults_.set_bool(toggle.key, on);
  show_check_marks(options);
  changes_.publish(model_.set_transcript_options(options));
}

// Leaving a tile goes through select_chat_background, so scene_shown_ runs again with an unchanged
// scene and must tolerate that.
void SettingsController::style_background_tile(int key, bool hovered) {
  // A tile the pointer left shows again whether its scene is the chosen one.
  if (style_tip_control(key, hovered)) select_chat_background();
}

void SettingsController::help_tip_hovered(int key, View* control, bool hovered) {
  style_background_tile(key, hovered);
  const OverlayViews& o = overlays_.views(OverlayKind::Settings);
  tip_hovered(key, control, hovered, o.overlay && !o.overlay->hidden(), o.modal.get());
}

platform::Completion swap_settings_page_block(SettingsController* controller, View* old_page, View* new_page,
                                              std::uint64_t generation) {
  return [c = QPointer<SettingsController>(controller), a = QPointer<View>(old_page), b = QPointer<View>(new_page),
          generation] {
    // Example: a switch from page 0 to 1 takes generation 1, and one from 1 to 2 follows before it
    // ends, with generation 2. The first block finds 1 != 2 and does nothing; the second hides
    // page 1, then page 0 in the loop, and shows page 2.
    if (!c || c->settings_page_generation != generation) return;
    // Alpha goes back to 1 on hidden pages too, so that a page shown later without a fade is not
    // left transparent.
    if (a) a->set_hidden(true), a->set_alpha(1);
    // A page left over from a switch this one superseded goes too.
    for (const QPointer<View>& page : c->settings_pages)
      if (page && page != b) page->set_hidden(true), page->set_alpha(1);
    if (b) b->set_hidden(false), b->set_alpha(1);
  };
}

void SettingsController::show_current_page() {
  for (std::size_t i = 0; i < settings_pages.size(); ++i) {
    if (View* page = settings_pages[i].data()) {
      page->set_alpha(1);
      page->set_hidden(i != settings_page);
    }
  }
  style_page_buttons();
}

void SettingsController::style_page_buttons() {
  for (std::size_t i = 0; i < settings_page_buttons.size() && i < kSettingsPageNames.size(); ++i) {
    SettingsPageButton* button = settings_page_buttons[i].data();
    if (!button) continue;
    const bool current = i == settings_page;
    button->set_image(current ? assets_.button_active : assets_.button_idle);
    button->set_alternate_image(assets_.button_active);
    button->set_attributed_title(settings_page_title(QString::fromUtf8(kSettingsPageNames[i]),
                                                     current ? palette::primary_text : palette::accent_text));
  }
}

void SettingsController::select_page(int tag) {
  const std::vector<QPointer<View>>& pages = settings_pages;
  const std::optional<std::size_t> next = settings_page_target(tag, settings_page, pages.size());
  if (!next) return;
  // The current page changes before the sidebar is styled, because style_page_buttons reads
  // settings_page.
  const std::size_t old = std::exchange(settings_page, *next);
  // The bubble belongs to a control on the page that is leaving.
  remove_help_bubble();
  style_page_buttons();
  // Raising the count here makes the completion of any fade still running out of date.
  const std::uint64_t generation = ++settings_page_generation;
  View* from = pages[old].data();
  View* to = pages[*next].data();
  if (!from || !to) return;
  from->set_hidden(false);
  to->set_hidden(false);
  // Both pages start from a known alpha, since a fade cut short may have left either one partly
  // transparent.
  from->set_alpha(1);
  to->set_alpha(0);
  animate_alpha(from, {}, 0, 0.24);
  // Both fades last equally long, and only this one carries the completion, so the swap runs once
  // per switch.
  animate_alpha(to, swap_settings_page_block(this, from, to, generation), 1, 0.24);
}

void SettingsController::show_check_marks(const TranscriptOptions& options) {
  for (std::size_t i = 0; i < setting_check_marks.size() && i < kChatToggles.size(); ++i)
    if (platform::ImageView* mark = setting_check_marks[i].data()) mark->set_hidden(!(options.*kChatToggles[i].option));
}

// Every tile is drawn as not hovered, which also clears the border that style_tip_control gave a
// tile under the pointer.
void SettingsController::style_tiles(std::size_t selected) {
  for (std::size_t i = 0; i < background_tiles.size(); ++i)
    apply_tile_style(background_tiles[i].data(), background_tile_style(i == selected, false));
}

bool SettingsController::style_tip_control(int key, bool hovered) {
  if (const std::optional<std::size_t> i = chat_toggle_with_tip(key)) {
    if (*i < setting_check_boxes.size()) style_setting_check_box(setting_check_boxes[*i].data(), hovered);
    return false;
  }
  // Keys below the tiles' must stop here: the subtraction would go negative and wrap to a huge
  // index in the cast. Key kTileTipBase + 2 is tile 2.
  if (key < kTileTipBase) return false;
  const std::size_t i = std::size_t(key - kTileTipBase);
  if (i >= background_tiles.size() || i >= background_rings.size()) return false;
  platform::Box* tile = background_tiles[i].data();
  platform::Box* ring = background_rings[i].data();
  if (hovered) {
    if (tile) {
      // The hover border is drawn as for an unselected tile, even on the selected one. That is why
      // the exit returns true: the caller has to restore the selection's look.
      const TileStyle lit = background_tile_style(false, true);
      tile->set_border_color(lit.border);
      tile->set_border_width(lit.border_width);
    }
    if (ring) animate_alpha(ring, {}, 0.46, 0.08);
    return false;
  }
  if (ring) animate_alpha(ring, {}, 0, 0.12);
  return true;
}

void SettingsController::flash_ring(std::size_t index) {
  for (const QPointer<platform::Box>& ring : background_rings)
    if (ring) {
      // A hover fade still running would go on changing the alpha after it is set to 0, so it is
      // stopped first. All rings are cleared, leaving only the clicked one to flash.
      platform::stop_animation(ring, "alpha");
      ring->set_alpha(0);
    }
  if (index < background_rings.size())
    if (platform::Box* ring = background_rings[index].data()) animate_alpha(ring, fade_out_block(ring), 1.0, 0.08);
}

void SettingsController::remove_help_bubble() {
  if (View* b = help_bubble.data()) {
    b->remove_from_superview();
    // The bubble leaves the screen at once, but its deletion waits for the event loop, as this can
    // run inside a mouse event. help_bubble_key keeps its old value and means something only while
    // help_bubble_shown is true.
    b->deleteLater();
  }
  help_bubble = nullptr;
  help_bubble_shown = false;
}

void SettingsController::tip_hovered(int key, View* control, bool hovered, bool panel_open, View* modal) {
  if (!hovered) {
    // The key is compared because the next control's entry may come before this one's exit: with
    // the bubble of key 3 already up, a late exit from key 2 must not remove it.
    if (help_bubble_shown && help_bubble_key == key) remove_help_bubble();
    return;
  }
  if (!panel_open || !control) return;

  QString title;
  QString body;
  if (const std::optional<std::size_t> i = chat_toggle_with_tip(key)) {
    const ChatToggle& toggle = kChatToggles[*i];
    title = QString::fromUtf8(toggle.tip_title);
    body = QString::fromUtf8(toggle.tip_text);
  } else if (key >= kTileTipBase && std::size_t(key - kTileTipBase) < assets_.chat_backgrounds.size()) {
    title = QString::fromStdString(assets_.chat_backgrounds[std::size_t(key - kTileTipBase)].first);
    body = QStringLiteral("Use this scene beneath chat messages.");
  } else {
    return;
  }
  // A repeated entry keeps the bubble instead of replaying its entrance. The pointer is tested as
  // well, since the bubble may have been destroyed while the flag stayed true.
  if (help_bubble_shown && help_bubble_key == key && help_bubble) return;
  remove_help_bubble();
  if (!modal) return;

  View* bubble = make_help_bubble(title, body, assets_.tooltip_fill);
  // The control lies inside other views, so its bounds are converted to the modal's coordinates,
  // in which the bubble is placed.
  const platform::Rect b = control->convert_to(control->bounds(), modal);
  const platform::Point origin = help_bubble_origin(key, b, modal->frame().size());
  bubble->set_frame({origin.x, origin.y, kBubbleWidth, kBubbleHeight});
  modal->add_subview(bubble);
  help_bubble_shown = true;
  help_bubble_key = key;
  help_bubble = bubble;

  const platform::Rect f = bubble->frame();
  // The bubble was first set at its resting frame f; it now jumps to the entry frame and animates
  // back to f while it fades in.
  bubble->set_frame(help_bubble_entry_frame(f, b));
  bubble->set_alpha(0.12);
  platform::animate_frame(bubble, f, 0.14);
  platform::animate_alpha(bubble, 1, 0.12);
}

void SettingsController::render_blocked_accounts(const std::vector<chat::BlockedAccount>& accounts) {
  platform::ScrollView* list = privacy_list.get();
  if (!list) return;
  if (privacy_count) privacy_count->set_text(QString::fromStdString(blocked_count_text(accounts.size())));
  // A width of at least 1 keeps the row frames from being worked out for an empty or negative
  // width before the list has been laid out.
  const double width = std::max(list->content_view()->bounds().width, 1.0);
  const double height = blocked_document_height(accounts.size());
  auto* document = new View({0, 0, width, height});
  if (accounts.empty()) {
    document->add_subview(make_label(QStringLiteral("No blocked Battle.net accounts."),
                                     blocked_empty_text_frame(height), 11, false, palette::secondary_text));
  }
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    const BlockedRowFrames f = blocked_row_frames(i, width, height);
    document->add_subview(make_fill_box(f.row, {0.035, 0.061, 0.086, 1}));
    // Names and full names come from other users: a long one keeps to its
    // line, cut with "…", instead of wrapping under the row.
    auto* name = make_label(QString::fromStdString(accounts[i].name), f.name, 11.5, true, palette::primary_text);
    name->set_truncates_tail(true);
    document->add_subview(name);
    auto* detail = make_label(QString(), f.detail, 9.2, false, palette::secondary_text);
    // The label is made empty first so that the text can be measured with the font the label
    // really uses.
    detail->set_text(fitted_detail_text(accounts[i], detail->label_font(), f.detail.width));
    detail->set_alignment(platform::TextAlignment::Right);
    // This still cuts the text when the number alone is wider than the label, which
    // fitted_detail_text does not shorten.
    detail->set_truncates_tail(true);
    document->add_subview(detail);
    document->add_subview(make_fill_box(f.separator, palette::panel_border));
  }
  // The scroll has to follow the new document; y grows upward, so the top of the list is at y =
  // height, not 0.
  list->set_document_view(document);
  // The list reads from its first row down, however long it is.
  list->scroll_to({0, height});
}

void SettingsController::apply_social_changes(const SocialChanges& changes, const SocialModel& social) {
  // However many records name them, the blocked accounts redraw once.
  if (std::ranges::any_of(changes, [](const SocialChange& change) {
        // The records only tell that a redraw is due; the accounts themselves are read from the
        // social model, so the list shows its present state.
        return std::holds_alternative<social_change::BlockedChanged>(change);
      }))
    render_blocked_accounts(social.blocked_accounts());
}

}  // namespace app::desktop
