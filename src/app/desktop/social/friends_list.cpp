// The friends panel's list: whisper rows, then friends online and offline,
// under two group headers that fold. A render lays every item out but
// makes views only for those in view; scrolling makes the others as they
// come near.
#include <algorithm>
#include <functional>
#include <utility>

#include "app/desktop/social/social_controller.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/controls/builders.hpp"
#include "app/desktop/controls/palette.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/controls/text_style.hpp"
#include "app/platform/animation.hpp"
#include "chat/player_names.hpp"

namespace app::desktop {

using platform::Color;
using platform::FontName;
using platform::Rect;
using platform::View;

namespace {

// Builds the friends panel's list and keeps it current while it scrolls and folds. A render copies
// the friends and whisper keys, gives each item a slot and an index into those copies, then has
// the layout step set an origin for each item that no fold hides. Views are built last, from the
// item's kind and index, and let go when far out of sight, so the item list and not the view tree
// says what the list holds. Items, slots and origins are parallel by position and must stay in one
// order. Heights count upward, so the list's top is its largest y.
struct HeaderStyle {
  Color fill, border, glyph;
};
// Each row gives fill, border and glyph, in the order HeaderStyle declares them.
// build_social_group_header picks row 0 for kWhispersGroup and row 1 for any other tag, so the two
// rows can't change places.
const HeaderStyle kHeaderStyles[] = {
    {palette::whisper_fill, palette::whisper_border, palette::whisper_muted},       // Whispers
    {{0.018, 0.047, 0.073, 0.94}, palette::panel_border, palette::secondary_text},  // Friends
};

// The friends list is empty: said once, below the Friends header.
const Rect kEmptyListFrame{14, 254, 280, 22};

// make_label is given a size but no face, so the font is set again here with both. The tail is cut
// because names and previews come in any length while a row's width is fixed.
StaticLabel* list_label(const QString& text, Rect frame, FontName face, double size, Color color) {
  StaticLabel* label = make_label(text, frame, size, false, color);
  label->set_label_font(platform::font(face, size));
  label->set_truncates_tail(true);
  return label;
}

// The portrait at the left of a row in its frame; each part is left out
// when its image is missing.
void add_portrait(View* row, ImageRef portrait, const AppAssets& assets) {
  // The portrait sits 4 units inside the frame on each side: 12 to 50 across against the frame's 8
  // to 54. Change one rectangle and the other has to follow.
  if (portrait) {
    auto* view = new platform::ImageView({12, 7, 38, 38}, std::move(portrait));
    view->set_scaling(platform::ImageScaling::ProportionallyUpOrDown);
    row->add_subview(view);
  }
  // Added after the portrait, so the frame's edge is drawn over it.
  if (assets.frame) {
    auto* frame = new platform::ImageView({8, 3, 46, 46}, assets.frame);
    frame->set_scaling(platform::ImageScaling::ProportionallyUpOrDown);
    row->add_subview(frame);
  }
}

// The list's document: it tells the controller when it scrolls, so that
// the items coming into view get their views.
class SocialDocument : public View {
 public:
  SocialDocument(Rect frame, std::function<void()> scrolled) : View(frame), scrolled_(std::move(scrolled)) {}
  void visible_rect_did_change() override {
    // Calling an empty std::function throws, hence the test.
    if (scrolled_) scrolled_();
  }

 private:
  std::function<void()> scrolled_;
};

// The width less 8 on each side is held at zero or more, as a list not yet sized can be narrower
// than the margins.
View* sub_header(const QString& title, double width) {
  auto* header = new View({0, 0, width, kSubHeaderHeight});
  header->add_subview(list_label(title, {8, 3, std::max(width - 16, 0.0), 17}, FontName::EurostileRegular, 11.5,
                                 palette::secondary_text));
  return header;
}

}  // namespace

// The count goes to two places, the panel's label and the badge on the chrome's button, and either
// may not exist yet. draw_held calls this alone when the count changed but the list needs no
// redraw.
void SocialController::update_friends_online_count() {
  const std::size_t online = online_count(model_.social().friends());
  if (friends_count) friends_count->set_text(QStringLiteral("%1 online").arg(online));
  if (friends_online_badge) friends_online_badge->set_text(QString::fromStdString(badge_text(online)));
}

PointerButton* SocialController::build_social_group_header(const QString& title, std::size_t count, int tag,
                                                           double width) {
  const HeaderStyle& style = kHeaderStyles[tag == kWhispersGroup ? 0 : 1];
  // The group travels in the button's tag, which the click reads back; toggle_social_group ignores
  // a tag that is neither group.
  auto* header = new PointerButton(QString(), &actions_, [this](View* sender) { toggle_social_group(sender->tag()); });
  header->set_frame({0, 0, width, kGroupHeaderHeight});
  header->set_bordered(false);
  flatten_button_cell(header);
  header->set_tag(tag);
  header->set_tool_tip(QStringLiteral("Collapse or expand this group"));
  // The background keeps 2 units free on each side. At a width of 364, inner is 360, and the
  // count's label runs from 292 to 350, right-aligned inside the background's edge at 362.
  const double inner = std::max(width - 4, 0.0);
  platform::Box* background = make_box({2, 0, inner, kGroupHeaderHeight}, style.fill, style.border, 1, 2);
  background->set_autoresizing_mask(platform::mask::width);
  header->add_subview(background);
  // Drawn as unfolded whatever the group's state; the loop at the end of show_items_in_view then
  // sets the glyph that fits the fold.
  StaticLabel* glyph = make_label(QStringLiteral("\u25BE"), {12, 4, 16, 18}, 11, false, style.glyph);
  header->add_subview(glyph);
  header->add_subview(make_label(title, {32, 4, 160, 18}, 13, false, palette::primary_text));
  StaticLabel* counted =
      make_label(QStringLiteral("(%1)").arg(count), {inner - 68, 4, 58, 18}, 13, false, palette::primary_text);
  counted->set_alignment(platform::TextAlignment::Right);
  header->add_subview(counted);
  // Remembered with its group so that a fold can turn the glyph without rebuilding the header.
  // render_friends empties this list when it drops the old headers.
  social_group_glyphs.borrow_mut()->push_back({glyph, tag});
  return header;
}

// Rebuilds the whole list and puts the reader back at the same distance from the top. It works in
// a fixed order: measure the old document, copy the data, list the items, install a new document,
// lay it out, scroll, then make the views in sight.
void SocialController::render_friends() {
  platform::ScrollView* list = friends_list.get();
  if (!list) return;
  update_friends_online_count();

  // The reader's distance below the list's top edge.
  double from_top = 0;
  if (list->document_view()) {
    const Rect d = list->document_rect();
    const Rect v = list->visible_rect();
    // Measured from the top because that edge holds still for a reader when rows are added further
    // down. With a document 900 high and a visible top edge at 700, from_top is 200. The bounds
    // keep an overscrolled or short list between zero and the scrollable height.
    from_top = std::min(std::max(d.height - v.height, 0.0), std::max(d.max_y() - v.max_y(), 0.0));
  }
  // Copied so that rows built later, on a scroll, read the same friends the indexes in
  // listed_rows_ were made for, even if the model's list has changed since.
  listed_friends_ = model_.social().friends();
  const double width = std::max(list->content_view()->bounds().width, 1.0);
  std::vector<chat::PartnerKey> keys = model_.social().whisper_rows();
  listed_rows_ = friend_rows(listed_friends_, keys);
  const std::vector<SocialSlot> places = social_slots(keys.size(), listed_rows_);
  // Taken before keys is moved into whisper_row_keys, after which its size can't be relied on.
  const std::size_t conversations = keys.size();
  *whisper_row_keys.borrow_mut() = std::move(keys);

  // What each slot shows, in the order social_slots stacks them; no view
  // is made yet.
  std::vector<SocialItem> items;
  items.reserve(places.size());
  using Kind = SocialItem::Kind;
  std::size_t at = 0;
  // Each call takes the next slot, so the calls below must follow social_slots exactly. Two
  // whispers, three friends online and none offline give eight items: a header and two rows, then
  // the Friends header, the Online header and three rows.
  const auto add = [&](Kind kind, std::size_t index) { items.push_back({nullptr, places[at++], kind, index}); };
  if (conversations > 0) {
    add(Kind::WhispersHeader, 0);
    for (std::size_t i = 0; i < conversations; ++i) add(Kind::WhisperRow, i);
  }
  add(Kind::FriendsHeader, 0);
  for (const bool online : {true, false}) {
    const std::vector<std::size_t>& group = online ? listed_rows_.online : listed_rows_.offline;
    // An empty half gets no sub-header, and so must take no slot.
    if (group.empty()) continue;
    add(online ? Kind::OnlineHeader : Kind::OfflineHeader, 0);
    // The index points into listed_friends_, not into the online or offline group.
    for (std::size_t index : group) add(Kind::FriendRow, index);
  }

  social_items.borrow_mut()->clear();
  social_group_glyphs.borrow_mut()->clear();
  // The height of 292 is provisional: animate_social_group sets the real one from the layout. The
  // callback holds this controller, so the document may not scroll after the controller is gone.
  auto* document = new SocialDocument({0, 0, width, 292}, [this] { show_items_in_view(); });
  friends_empty_label = nullptr;
  if (listed_friends_.empty()) {
    StaticLabel* empty = list_label(QStringLiteral("No Battle.net friends found."), kEmptyListFrame,
                                    FontName::EurostileRegular, 11.5, palette::secondary_text);
    document->add_subview(empty);
    friends_empty_label = empty;
  }
  *social_items.borrow_mut() = std::move(items);
  // Laid out afresh below: until then no item has a place to be shown at.
  listed_layout_ = {};
  // Should this report a new visible rectangle at once, show_items_in_view finds no origins and
  // builds nothing.
  list->set_document_view(document);
  animate_social_group(false);

  const Rect d = list->document_rect();
  // Never below d.y, so a list shorter than its view stays put and std::clamp gets bounds in the
  // right order. Continuing from 200 below the top: a new height of 1000 in a view of 348 gives a
  // top of 652 and a scroll to 452, whose upper edge is again 200 below the document's.
  const double top = std::max(d.max_y() - list->visible_rect().height, d.y);
  list->scroll_to({d.x, std::clamp(top - from_top, d.y, top)});
  show_items_in_view();
}

// Makes the view for one item at y 0 and without a parent; show_items_in_view places it and adds
// it to the document. Rows read the model now, not at render time, so one scrolled back into view
// is built from current titles, previews and counts.
View* SocialController::build_item(const SocialItem& item, double width) {
  using Kind = SocialItem::Kind;
  switch (item.kind) {
    case Kind::WhispersHeader:
      return build_social_group_header(QStringLiteral("Whispers"), whisper_row_keys.borrow()->size(), kWhispersGroup,
                                       width);
    case Kind::FriendsHeader:
      return build_social_group_header(QStringLiteral("Friends"),
                                       listed_rows_.online.size() + listed_rows_.offline.size(), kFriendsGroup, width);
    case Kind::OnlineHeader: return sub_header(QStringLiteral("Online"), width);
    case Kind::OfflineHeader: return sub_header(QStringLiteral("Offline"), width);
    case Kind::WhisperRow: {
      const chat::PartnerKey key = whisper_row_keys.borrow()->at(item.index);
      const SocialModel& social = model_.social();
      PointerButton* row = make_list_row_button(actions_, QString(), [this](View* sender) { open_whisper(sender); },
                                                {0, 0, width, kRowHeight}, false, {0.157, 0.086, 0.235, 0.92},
                                                palette::whisper_border, {0.6, 0.24, 1.0, 0.86});
      // open_whisper turns this tag back into a key through whisper_row_keys, so row and key list
      // must come from the same render.
      row->set_tag(int(item.index));
      row->set_bordered(false);
      flatten_button_cell(row);
      row->set_tool_tip(QStringLiteral("Open this conversation"));
      add_portrait(row, portrait_or(*portraits_.borrow_mut(), partner_look(key).avatar, assets_.friend_placeholder),
                   assets_);
      const ShownTitle title = shown_title(key);
      StaticLabel* name =
          list_label({}, {62, 26, std::max(width - 62, 0.0), 16}, FontName::RavovureDarive, 13, palette::whisper_name);
      // The mark is passed apart from the name, as shown_title split them, so that shortening the
      // name needn't cost the mark.
      name->set_text(title.name, title.mark);
      row->add_subview(name);
      const auto lines = social.conversations().find(key);
      row->add_subview(list_label(
          QString::fromStdString(
              whisper_preview(lines == social.conversations().end() ? std::vector<ConversationLine>{} : lines->second)),
          {62, 5, std::max(width - 72, 0.0), 16}, FontName::EurostileRegular, 11.5, palette::whisper_muted));
      const auto count = social.unread_whispers().find(key);
      // No entry and a count of zero both mean no badge.
      if (count != social.unread_whispers().end() && count->second > 0) {
        platform::Box* badge = make_box({4, 23, 20, 17}, {0.118, 0.043, 0.2, 1}, palette::whisper_border, 1, 2);
        StaticLabel* number = list_label(QString::fromStdString(badge_text(count->second)), {0, -2, 20, 17},
                                         FontName::EurostileRegular, 10.5, palette::whisper_name);
        number->set_alignment(platform::TextAlignment::Center);
        badge->add_subview(number);
        row->add_subview(badge);
      }
      return row;
    }
    case Kind::FriendRow: {
      const chat::ChatFriend& f = listed_friends_.at(item.index);
      const bool online = chat::is_online(f.presence_state);
      PointerButton* row = make_list_row_button(actions_, QString(), [this](View* sender) { message_friend(sender); },
                                                {0, 0, width, kRowHeight}, false, {0.07, 0.19, 0.37, 0.96},
                                                {0.24, 0.61, 0.9, 1.0}, {0.02, 0.62, 1.0, 0.86});
      row->set_tag(int(item.index));
      row->set_bordered(false);
      flatten_button_cell(row);
      row->set_tool_tip(QStringLiteral("Click to write a private message"));
      add_portrait(row, portrait_or(*portraits_.borrow_mut(), f.avatar, assets_.friend_placeholder), assets_);
      row->add_subview(list_label(QString::fromStdString(chat::shown_name(short_label(f.name))),
                                  {62, 26, std::max(width - 62, 0.0), 16}, FontName::RavovureDarive, 13,
                                  palette::primary_text));
      const PresenceStyle presence = presence_style(f.presence_state);
      // Without an icon the word starts under the name at 62. With one it starts at 80, past the
      // icon's 14 units and a gap of 4, and its width shrinks to match.
      double text_x = 62;
      if (ImageRef icon = presence_icon(assets_, f.presence_state)) {
        auto* view = new platform::ImageView({62, 9, 14, 14}, icon);
        view->set_scaling(platform::ImageScaling::ProportionallyUpOrDown);
        view->set_tint(presence_tint(f.presence_state));
        row->add_subview(view);
        text_x = 80;
      }
      row->add_subview(list_label(QString::fromUtf8(presence.word), {text_x, 5, std::max(width - text_x - 10, 0.0), 16},
                                  FontName::EurostileRegular, 11.5, palette::secondary_text));
      // Set on the row itself, so portrait, name and presence dim together.
      if (!online) row->set_alpha(0.46);
      return row;
    }
  }
  return nullptr;
}

void SocialController::show_items_in_view() {
  platform::ScrollView* list = friends_list.get();
  View* document = list ? list->document_view() : nullptr;
  // Adding or moving views can report a scroll and call back in here; the flag makes that inner
  // call return instead of building the same items twice.
  if (!document || showing_items_) return;
  showing_items_ = true;
  const Rect visible = list->visible_rect();
  // Views are made a screen above and below what shows, so a scroll of a
  // page finds them there; past three screens they are let go.
  const double near_from = visible.y - visible.height, near_to = visible.max_y() + visible.height;
  // The far range is wider than the near one so that small scrolls back and forth don't make and
  // drop the same rows. With 1000 to 1348 visible, views are made from 652 to 1696 and let go only
  // outside -44 to 2392.
  const double far_from = visible.y - 3 * visible.height, far_to = visible.max_y() + 3 * visible.height;
  const double width = document->frame().width;
  std::vector<std::size_t> wanted;
  {
    // Only collects indexes while the items are borrowed. The borrow ends with this block, before
    // views are built and stored under borrows of their own.
    auto items = social_items.borrow_mut();
    for (std::size_t i = 0; i < items->size(); ++i) {
      SocialItem& item = (*items)[i];
      const std::optional<double> y =
          i < listed_layout_.origins.size() ? listed_layout_.origins[i] : std::optional<double>();
      const double height = item.slot.height;
      if (item.view) {
        if (y && *y + height >= far_from && *y <= far_to) continue;
        // Hidden by a fold, or far away.
        if (!y) continue;
        item.view->remove_from_superview();
        // Deferred because a header's own click can lead here through toggle_social_group, and the
        // sender has to outlive its handler.
        item.view->deleteLater();
        item.view = nullptr;
        continue;
      }
      if (y && *y + height >= near_from && *y <= near_to) wanted.push_back(i);
    }
  }
  for (const std::size_t i : wanted) {
    const SocialItem item = social_items.borrow()->at(i);
    View* view = build_item(item, width);
    if (!view) continue;
    const Rect f = view->frame();
    // The origin is surely set: only items that have one were put in wanted.
    view->set_frame({f.x, *listed_layout_.origins[i], f.width, f.height});
    document->add_subview(view);
    (*social_items.borrow_mut())[i].view = view;
  }
  // A header made now shows its group's fold.
  for (const SocialGlyph& glyph : *social_group_glyphs.borrow())
    if (glyph.label)
      glyph.label->set_text(collapsed_social_groups[std::size_t(glyph.group)] ? QStringLiteral("\u25B8")
                                                                              : QStringLiteral("\u25BE"));
  showing_items_ = false;
}

// Applies the current folds: computes the origins, resizes the document, then moves or hides the
// views that exist. Views not yet made need nothing here, as show_items_in_view places them by the
// same origins.
void SocialController::animate_social_group(bool animated) {
  platform::ScrollView* list = friends_list.get();
  View* document = list ? list->document_view() : nullptr;
  if (!document) return;
  // A copy, so that no borrow is held while the resize below may call show_items_in_view, which
  // borrows the items to change them.
  std::vector<SocialItem> items = *social_items.borrow();
  std::vector<SocialSlot> places;
  for (const SocialItem& item : items) places.push_back(item.slot);
  // Stored before the document is resized, so a scroll report from the resize already works with
  // the new origins.
  listed_layout_ = layout_social_items(places, collapsed_social_groups, list->content_view()->bounds().height);
  const SocialLayout& layout = listed_layout_;
  const Rect doc = document->frame();
  document->set_frame({doc.x, doc.y, doc.width, layout.document_height});
  std::optional<double> friends_header;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].slot.always_visible && items[i].slot.group == kFriendsGroup) friends_header = layout.origins[i];
    View* view = items[i].view.data();
    if (!view) continue;
    if (!layout.origins[i]) {
      // Hidden but kept, and left at its old frame, from which it moves when the group unfolds.
      view->set_hidden(true);
      continue;
    }
    view->set_hidden(false);
    const Rect f = view->frame();
    const Rect to{f.x, *layout.origins[i], f.width, f.height};
    if (animated)
      platform::animate_frame(view, to, 0.26);
    else
      view->set_frame(to);
  }
  // Said below the Friends header, never over a whisper row above it.
  if (platform::Label* empty = friends_empty_label.data()) {
    Rect f = kEmptyListFrame;
    // With the header at 300 the line keeps its usual 254; with whisper rows pushing the header
    // down to 200 it drops to 170, which is 8 below the header.
    if (friends_header) f.y = std::min(f.y, *friends_header - 8 - f.height);
    empty->set_hidden(collapsed_social_groups[kFriendsGroup]);
    empty->set_frame(f);
  }
  for (const SocialGlyph& glyph : *social_group_glyphs.borrow())
    if (glyph.label)
      glyph.label->set_text(collapsed_social_groups[std::size_t(glyph.group)] ? QStringLiteral("\u25B8")
                                                                              : QStringLiteral("\u25BE"));
  // Items a fold brought into view get their views where they end.
  show_items_in_view();
}

}  // namespace app::desktop
