// The settings panel, the chat background scenes and the blocked-accounts
// list of its Privacy page.
#include <QFontMetricsF>

#include "app/desktop/controls/animation_helpers.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/shell/construction.hpp"
#include "app/desktop/controls/palette.hpp"
#include "app/desktop/settings/settings.hpp"
#include "app/desktop/settings/settings_controls.hpp"
#include "app/desktop/settings/settings_controller.hpp"
#include "app/desktop/settings/settings_rules.hpp"

namespace app::desktop {

using platform::Color;
using platform::View;

namespace {

// Mark 0 follows the timestamps setting and mark 1 the join and leave setting; a mark at any
// further index stays hidden. These indexes match the tags `toggleChatSetting` reads.
void show_check_marks(AppDelegateState& s) {
  const auto marks = s.setting_check_marks.borrow();
  for (std::size_t i = 0; i < marks->size(); ++i)
    if (platform::ImageView* mark = (*marks)[i].data())
      mark->set_hidden(!((i == 0 && s.show_timestamps) || (i == 1 && s.show_join_leave)));
}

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
  // The number is whatever follows the full name in the whole text, so this relies on that text
  // beginning with the full name. Both lengths are counted in QString units: with a full name of
  // 20 units, everything from position 20 on is kept uncut.
  const QString number = whole.mid(full.size());
  // Only the name is shortened, to the room the number leaves. With 100 points of room and a
  // number 30 wide, the name gets 70; a number wider than the room leaves it 0, not a negative
  // width.
  return metrics.elidedText(full, Qt::ElideRight, std::max(0.0, room - metrics.horizontalAdvance(number))) + number;
}

}  // namespace

void remove_help_bubble(AppDelegateState& s) {
  auto bubble = s.help_bubble.borrow_mut();
  if (View* b = bubble->data()) {
    b->remove_from_superview();
    // Deletion waits for the event loop, so the view is still valid for code further up the call
    // stack. The pointer and the flag are cleared at once, and a new bubble can be put up straight
    // away.
    b->deleteLater();
  }
  *bubble = nullptr;
  s.help_bubble_shown = false;
}

platform::Completion swap_settings_page_block(AppDelegate* delegate, View* old_page, View* new_page,
                                              std::uint64_t generation) {
  return [d = QPointer<AppDelegate>(delegate), a = QPointer<View>(old_page), b = QPointer<View>(new_page), generation] {
    // Only the latest switch may settle the pages. If page 0 to 1 is generation 5 and 1 to 2
    // starts before it ends as generation 6, the first block finds 6 and leaves; the second then
    // hides every page but 2. The weak pointers cover a delegate or page destroyed during the
    // fade.
    if (!d || d->state().settings_page_generation != generation) return;
    if (a) a->set_hidden(true), a->set_alpha(1);
    // A page left over from a switch this one superseded goes too.
    for (const QPointer<View>& page : *d->state().settings_pages.borrow())
      if (page && page != b) page->set_hidden(true), page->set_alpha(1);
    if (b) b->set_hidden(false), b->set_alpha(1);
  };
}

void AppDelegate::build_settings_panel(View* parent) {
  AppDelegateState& s = *state_;
  build_settings_frame(*this, parent);
  select_chat_background();
  show_check_marks(s);
  render_blocked_accounts();
  {
    const auto pages = s.settings_pages.borrow();
    for (std::size_t i = 0; i < pages->size(); ++i) {
      if (View* page = (*pages)[i].data()) {
        page->set_alpha(1);
        // Only the current page shows. The index lives in the state record, so a rebuilt panel
        // opens on the page chosen last.
        page->set_hidden(i != s.settings_page);
      }
    }
  }
  style_settings_page_buttons();
}

void AppDelegate::show_settings() {
  AppDelegateState& s = *state_;
  OverlayViews& o = s.overlay(OverlayKind::Settings);
  // Does nothing unless all three views exist and the panel is hidden, so a second call cannot
  // restart an open panel.
  if (!o.overlay || !o.dimmer || !o.modal || !o.overlay->hidden()) return;
  s.settings_closing = false;
  const platform::Rect bounds = o.overlay->bounds();
  // Centres the panel each time it opens, from the overlay's present size: 1280 by 800 gives an
  // origin of (168, 90).
  o.modal->set_frame({(bounds.width - 944) / 2, (bounds.height - 620) / 2, 944, 620});
  present_overlay(OverlayKind::Settings, false);
}

void AppDelegate::close_settings() {
  AppDelegateState& s = *state_;
  OverlayViews& o = s.overlay(OverlayKind::Settings);
  if (!o.overlay || !o.dimmer || !o.modal || o.overlay->hidden()) return;
  // The overlay may still be visible while it is being dismissed, so this flag stops a second
  // close from dismissing it twice. `show_settings` clears it for the next round.
  if (std::exchange(s.settings_closing, true)) return;
  remove_help_bubble(s);
  dismiss_overlay(OverlayKind::Settings, false);
}

void AppDelegate::showSettings(View*) {
  // The check for other open panels is made here and not in `show_settings`, so a direct call to
  // that one skips it.
  if (any_overlay_visible()) return;
  show_settings();
}

void AppDelegate::closeSettings(View*) { close_settings(); }

void AppDelegate::selectSettingsPage(View* sender) {
  AppDelegateState& s = *state_;
  if (!sender) return;
  // Works on a copy of the page pointers, so the list is not kept borrowed during the calls below.
  std::vector<QPointer<View>> pages = *s.settings_pages.borrow();
  const std::optional<std::size_t> next = settings_page_target(sender->tag(), s.settings_page, pages.size());
  if (!next) return;
  // The new page is recorded and its button restyled before the views are checked, so the choice
  // holds even if a page view is gone and no fade runs.
  const std::size_t old = std::exchange(s.settings_page, *next);
  remove_help_bubble(s);
  style_settings_page_buttons();
  // Raising the generation makes the completion of any earlier fade a no-op.
  const std::uint64_t generation = ++s.settings_page_generation;
  View* from = pages[old].data();
  View* to = pages[*next].data();
  if (!from || !to) return;
  // Both pages must be visible to cross-fade. The alphas are set outright because an interrupted
  // switch can leave either page half faded. Only the second animation carries the completion,
  // which hides the old page and restores its alpha for its next showing.
  from->set_hidden(false);
  to->set_hidden(false);
  from->set_alpha(1);
  to->set_alpha(0);
  animate_alpha(from, {}, 0, 0.24);
  animate_alpha(to, swap_settings_page_block(this, from, to, generation), 1, 0.24);
}

void AppDelegate::style_settings_page_buttons() {
  AppDelegateState& s = *state_;
  const auto buttons = s.settings_page_buttons.borrow();
  // Stops at the shorter of the two lists, so a button without a name is left as it is.
  for (std::size_t i = 0; i < buttons->size() && i < kSettingsPageNames.size(); ++i) {
    SettingsPageButton* button = (*buttons)[i].data();
    if (!button) continue;
    const bool current = i == s.settings_page;
    button->set_image(current ? s.assets.button_active : s.assets.button_idle);
    button->set_alternate_image(s.assets.button_active);
    button->set_attributed_title(settings_page_title(QString::fromUtf8(kSettingsPageNames[i]),
                                                     current ? palette::primary_text : palette::accent_text));
  }
}

void AppDelegate::toggleChatSetting(View* sender) {
  AppDelegateState& s = *state_;
  if (!sender) return;
  if (sender->tag() == 0) {
    s.show_timestamps = !s.show_timestamps;
    defaults_.set_bool(keys::show_timestamps, s.show_timestamps);
  } else if (sender->tag() == 1) {
    s.show_join_leave = !s.show_join_leave;
    defaults_.set_bool(keys::show_join_leave, s.show_join_leave);
  } else {
    return;
  }
  show_check_marks(s);
  // The transcript is drawn again because both settings decide what it shows; an unknown tag has
  // returned before this point.
  render_transcript(false);
}

void AppDelegate::style_background_tile(int key, bool hovered) {
  AppDelegateState& s = *state_;
  if (key == kTimestampsTip || key == kJoinLeaveTip) {
    // The check box index is the key's distance from `kTimestampsTip`, so that key itself gives
    // box 0. Tiles count the same way from `kTileTipBase`: base plus 3 is tile 3.
    const std::size_t i = std::size_t(key - kTimestampsTip);
    const auto boxes = s.setting_check_boxes.borrow();
    if (i < boxes->size()) style_setting_check_box((*boxes)[i].data(), hovered);
    return;
  }
  if (key < kTileTipBase) return;
  const std::size_t i = std::size_t(key - kTileTipBase);
  {
    const auto tiles = s.background_tiles.borrow();
    const auto rings = s.background_rings.borrow();
    if (i >= tiles->size() || i >= rings->size()) return;
    platform::Box* tile = (*tiles)[i].data();
    platform::Box* ring = (*rings)[i].data();
    // Entering lights the tile's border and returns early, so that `select_chat_background` does
    // not restyle it at once. Leaving fades the ring and falls through to that call, which gives
    // each tile its resting border, the chosen one included.
    if (hovered) {
      if (tile) {
        const TileStyle lit = background_tile_style(false, true);
        tile->set_border_color(lit.border);
        tile->set_border_width(lit.border_width);
      }
      if (ring) animate_alpha(ring, {}, 0.46, 0.08);
      return;
    }
    if (ring) animate_alpha(ring, {}, 0, 0.12);
  }
  select_chat_background();
}

void AppDelegate::help_tip_hovered(int key, View* control, bool hovered) {
  AppDelegateState& s = *state_;
  style_background_tile(key, hovered);
  if (!hovered) {
    // Only the control that owns the bubble may remove it. If the pointer enters B before A
    // reports its leave, A's key no longer matches and B's bubble stays.
    if (s.help_bubble_shown && s.help_bubble_key == key) remove_help_bubble(s);
    return;
  }
  const OverlayViews& settings = s.overlay(OverlayKind::Settings);
  if (!settings.overlay || settings.overlay->hidden() || !control) return;

  QString title;
  QString body;
  if (key == kTimestampsTip) {
    title = QStringLiteral("Show Timestamps:");
    body = QStringLiteral("Displays the local receive time beside every transcript entry.");
  } else if (key == kJoinLeaveTip) {
    title = QStringLiteral("Join / Leave Notifications:");
    body = QStringLiteral("Shows when members enter or leave the active channel.");
  } else if (key >= kTileTipBase && std::size_t(key - kTileTipBase) < s.assets.chat_backgrounds.size()) {
    title = QString::fromStdString(s.assets.chat_backgrounds[std::size_t(key - kTileTipBase)].first);
    body = QStringLiteral("Use this scene beneath chat messages.");
  } else {
    return;
  }
  // A repeated enter on the same control keeps the live bubble, so its entry animation does not
  // start over.
  if (s.help_bubble_shown && s.help_bubble_key == key && *s.help_bubble.borrow()) return;
  remove_help_bubble(s);
  View* modal = settings.modal.get();
  if (!modal) return;

  View* bubble = make_help_bubble(title, body, s.assets.tooltip_fill);
  // The bubble is a subview of the panel, so the control's rectangle is converted to the panel's
  // coordinates before the bubble is placed beside it.
  const platform::Rect b = control->convert_to(control->bounds(), modal);
  const platform::Point origin = help_bubble_origin(key, b, modal->frame().size());
  bubble->set_frame({origin.x, origin.y, kBubbleWidth, kBubbleHeight});
  modal->add_subview(bubble);
  s.help_bubble_shown = true;
  s.help_bubble_key = key;
  *s.help_bubble.borrow_mut() = bubble;

  // `f` keeps the final frame: the bubble is moved to its entry frame, then animated back to `f`
  // while it fades in.
  const platform::Rect f = bubble->frame();
  bubble->set_frame(help_bubble_entry_frame(f, b));
  bubble->set_alpha(0.12);
  platform::animate_frame(bubble, f, 0.14);
  platform::animate_alpha(bubble, 1, 0.12);
}

// Brings the backdrop and every tile in line with the stored index. It saves nothing, so a caller
// that changes the index must write the setting itself.
void AppDelegate::select_chat_background() {
  AppDelegateState& s = *state_;
  // The index was checked against the loaded scenes when it was read or
  // chosen; the check here keeps a stale one from reaching past the list.
  platform::ImageView* view = s.chat_background.get();
  const auto& scenes = s.assets.chat_backgrounds;
  if (view && s.chat_background_index < scenes.size()) view->set_image(scenes[s.chat_background_index].second);
  const auto tiles = s.background_tiles.borrow();
  for (std::size_t i = 0; i < tiles->size(); ++i)
    apply_tile_style((*tiles)[i].data(), background_tile_style(i == s.chat_background_index, false));
}

void AppDelegate::selectSettingsBackground(View* sender) {
  AppDelegateState& s = *state_;
  if (!sender) return;
  // A tag outside the loaded scenes (a negative one included) names none.
  const int tag = sender->tag();
  if (tag < 0 || std::size_t(tag) >= s.assets.chat_backgrounds.size()) return;
  // The index is stored first because `select_chat_background` reads it from the state.
  s.chat_background_index = std::size_t(tag);
  defaults_.set_integer(keys::chat_background_index, tag);
  select_chat_background();
  // A short flash of the chosen tile's ring.
  const auto rings = s.background_rings.borrow();
  for (const QPointer<platform::Box>& ring : *rings)
    if (ring) {
      // A hover fade may still be running on a ring; it is stopped first so that it cannot
      // overwrite the reset to 0. All rings are reset, so only the chosen one flashes.
      platform::stop_animation(ring, "alpha");
      ring->set_alpha(0);
    }
  if (std::size_t(tag) < rings->size())
    if (platform::Box* ring = (*rings)[std::size_t(tag)].data()) animate_alpha(ring, fade_out_block(ring), 1.0, 0.08);
}

// Builds the whole list anew from the current blocked accounts, and does nothing while the list
// view does not exist. The count label is optional and is updated separately.
void AppDelegate::render_blocked_accounts() {
  AppDelegateState& s = *state_;
  platform::ScrollView* list = s.privacy_list.get();
  if (!list) return;
  const std::vector<chat::BlockedAccount> accounts = s.social.blocked_accounts();
  if (s.privacy_count) s.privacy_count->set_text(QString::fromStdString(blocked_count_text(accounts.size())));
  // The floor of 1 keeps the row frames from being computed with a zero width when the content
  // view has none.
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
    // The label is made empty first because the text is fitted with the label's own font. Cutting
    // the tail stays on for text that is still too wide, such as one without a full name, which
    // `fitted_detail_text` returns whole.
    auto* detail = make_label(QString(), f.detail, 9.2, false, palette::secondary_text);
    detail->set_text(fitted_detail_text(accounts[i], detail->label_font(), f.detail.width));
    detail->set_alignment(platform::TextAlignment::Right);
    detail->set_truncates_tail(true);
    document->add_subview(detail);
    document->add_subview(make_fill_box(f.separator, palette::panel_border));
  }
  // The document is set before scrolling, so that the position applies to the new rows and not to
  // the old ones.
  list->set_document_view(document);
  // The list reads from its first row down, however long it is.
  list->scroll_to({0, height});
}

}  // namespace app::desktop
