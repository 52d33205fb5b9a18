// The member card: shown when the pointer rests on a roster row or a
// member's name in the transcript, driven by the event pump's pointer poll
// (which the window's pointer events wake) rather than by enter and leave
// events of the rows, since rows move under a still pointer.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/desktop/controls/animation_helpers.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/model/roster_rules.hpp"
#include "app/desktop/roster/card_place.hpp"
#include "app/desktop/roster/member_views.hpp"
#include "app/desktop/roster/roster_controller.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/controls/pointer_tracker.hpp"

namespace app::desktop {
namespace {

// The pointer counts as still within half a point on each axis, so small
// jitter does not restart the wait.
constexpr double kStill = 0.5;
constexpr int kWaitMs = 550;

bool contains(platform::Rect r, platform::Point p) {
  return p.x >= r.x && p.x < r.max_x() && p.y >= r.y && p.y < r.max_y();
}

bool moved_from(const std::optional<platform::Point>& last, platform::Point p) {
  return !last || std::abs(p.x - last->x) > kStill || std::abs(p.y - last->y) > kStill;
}

}  // namespace

bool RosterController::roster_scrolled() const {
  const platform::ScrollView* scroll = roster_scroll_view.get();
  if (!scroll) return false;
  const double offset = scroll->content_view()->bounds().y;
  return std::abs(offset - roster_scroll_offset_) > std::numeric_limits<double>::epsilon();
}

platform::Point RosterController::pointer_location(const platform::View& content) const {
  // The window's own pointer events say where the pointer is; asking the
  // display server would cost a round trip every tick. Without them the
  // pointer is nowhere over the window.
  const PointerTracker* tracker = pointer_tracker_.data();
  const std::optional<QPointF> global = tracker ? tracker->position() : std::nullopt;
  return content.point_from_qt(content.mapFromGlobal(global.value_or(QPointF(-1e6, -1e6))));
}

bool RosterController::pointer_poll_pending() const {
  const platform::View* shown = content();
  // Under a panel nothing is hit-tested, so a movement there asks for no
  // tick; the card, if any, went when the panel opened.
  if (!shown || overlay_visible()) return false;
  return roster_scrolled() || moved_from(last_pointer_, pointer_location(*shown));
}

void RosterController::poll_pointer(const NameAtPoint& name_at) {
  platform::View* shown = content();
  if (!shown) return;
  // A panel covers the roster and the transcript: no card, and nothing
  // beneath it is hit-tested, so none can be scheduled behind the panel.
  if (overlay_visible()) {
    pointer_over_roster_ = false;
    return hide_roster_tooltip();
  }

  RosterTable* table = roster.get();
  if (roster_scrolled()) {
    roster_scroll_offset_ = roster_scroll_view->content_view()->bounds().y;
    hide_roster_tooltip();
    return;
  }

  const platform::Point p = pointer_location(*shown);
  std::optional<platform::Point> in_table;
  if (table) {
    const platform::Point q = table->convert_point_from(p, shown);
    if (contains(table->visible_rect(), q)) in_table = q;
  }
  pointer_over_roster_ = in_table.has_value();

  if (moved_from(last_pointer_, p)) {
    last_pointer_ = p;
    if (in_table) {
      const int row = table->row_at(*in_table);
      const std::vector<std::uint32_t>& ids = visible_roster_ids();
      platform::View* view = row >= 0 ? table->row_view(row) : nullptr;
      if (std::size_t(row) < ids.size() && view) return track_roster_hover(ids[std::size_t(row)], view);
    }
    if (const auto name = name_at(p)) return track_transcript_hover(name->first, name->second);
    return hide_roster_tooltip();
  }

  // A still pointer: only a card already up needs anything.
  if (!tooltip_view_) return;
  switch (tooltip_kind_) {
    case TooltipKind::RosterRow: {
      // Rows may move under a still pointer; the card follows its member.
      if (!hovered_member_ || !table) return;
      const std::vector<std::uint32_t>& ids = visible_roster_ids();
      const auto it = std::find(ids.begin(), ids.end(), *hovered_member_);
      platform::View* view = it == ids.end() ? nullptr : table->row_view(int(it - ids.begin()));
      if (!view) return hide_roster_tooltip();
      return position_roster_tooltip(view->convert_to(view->bounds(), shown));
    }
    case TooltipKind::TranscriptName:
      if (const auto name = name_at(p)) return track_transcript_hover(name->first, name->second);
      return hide_roster_tooltip();
    case TooltipKind::None: return hide_roster_tooltip();
  }
}

void RosterController::track_roster_hover(std::uint32_t id, platform::View* row) {
  if (overlay_visible()) return hide_roster_tooltip();
  PendingTooltip tooltip;
  {
    const auto tabs = model_.tabs();
    if (model_.current_tab() >= tabs->size()) return;
    const ChannelTab& tab = (*tabs)[model_.current_tab()];
    const auto it = std::find_if(tab.members.begin(), tab.members.end(), [&](const auto& m) { return m.id == id; });
    if (it == tab.members.end()) return;
    tooltip.member = *it;
    tooltip.channel_name = tab.name;
  }
  platform::View* shown = content();
  if (!shown || !row) return;
  tooltip.anchor = row->convert_to(row->bounds(), shown);
  tooltip.kind = TooltipKind::RosterRow;
  schedule_roster_tooltip(std::move(tooltip));
}

void RosterController::track_transcript_hover(std::uint32_t id, platform::Rect anchor) {
  if (overlay_visible()) return hide_roster_tooltip();
  PendingTooltip tooltip;
  {
    const auto tabs = model_.tabs();
    if (model_.current_tab() >= tabs->size()) return;
    const ChannelTab& tab = (*tabs)[model_.current_tab()];
    // The newest message by that member says who it is now.
    const auto it = std::find_if(tab.transcript.rbegin(), tab.transcript.rend(), [&](const TranscriptEntry& e) {
      const auto* chat = e.body.as<TranscriptBody::Chat>();
      return chat && chat->author.id == id;
    });
    if (it == tab.transcript.rend()) return;
    tooltip.member = it->body.as<TranscriptBody::Chat>()->author;
    tooltip.channel_name = tab.name;
  }
  tooltip.anchor = anchor;
  tooltip.kind = TooltipKind::TranscriptName;
  schedule_roster_tooltip(std::move(tooltip));
}

void RosterController::schedule_roster_tooltip(PendingTooltip tooltip) {
  if (tooltip_view_) return build_roster_tooltip(std::move(tooltip));
  cancel_roster_tooltip();
  pending_tooltip_ = std::move(tooltip);
  if (!tooltip_timer_) {
    // The window's object parents the timer, so it goes with the window.
    WindowActions* actions = &actions_;
    tooltip_timer_ = new QTimer(actions);
    tooltip_timer_->setSingleShot(true);
    QObject::connect(tooltip_timer_, &QTimer::timeout, actions, [this] { show_pending_tooltip(); });
  }
  // Every movement calls this again, so the wait counts from the last one.
  tooltip_timer_->start(kWaitMs);
}

void RosterController::show_pending_tooltip() {
  std::optional<PendingTooltip> pending = std::exchange(pending_tooltip_, std::nullopt);
  if (pending) build_roster_tooltip(std::move(*pending));
}

void RosterController::build_roster_tooltip(PendingTooltip tooltip) {
  if (tooltip_view_ && hovered_member_ == tooltip.member.id) {
    tooltip_kind_ = tooltip.kind;
    return position_roster_tooltip(tooltip.anchor);
  }
  hide_roster_tooltip();
  ImageRef portrait;
  if (const auto& avatar = tooltip.member.avatar)
    portrait = cached_image(*portraits_.borrow_mut(), avatar->table_id, avatar->offset);
  platform::View* shown = content();
  if (!shown) return;
  platform::View* card = make_member_card(assets_, std::move(portrait), tooltip.member, tooltip.channel_name);
  // The card only shows; clicks go to what lies beneath.
  card->setAttribute(Qt::WA_TransparentForMouseEvents);
  card->setObjectName(QStringLiteral("member card"));
  card->set_origin(tooltip_origin(shown->bounds(), tooltip.anchor));
  shown->add_subview(card);
  hovered_member_ = tooltip.member.id;
  tooltip_kind_ = tooltip.kind;
  tooltip_view_ = card;
  animate_alpha(card, {}, 1.0, 0.12);
}

void RosterController::position_roster_tooltip(platform::Rect anchor) {
  platform::View* shown = content();
  if (!tooltip_view_ || !shown) return;
  tooltip_view_->set_origin(tooltip_origin(shown->bounds(), anchor));
}

void RosterController::cancel_roster_tooltip() {
  if (tooltip_timer_) tooltip_timer_->stop();
  pending_tooltip_.reset();
}

void RosterController::hide_roster_tooltip() {
  cancel_roster_tooltip();
  if (QPointer<platform::View> card = std::exchange(tooltip_view_, nullptr)) {
    card->remove_from_superview();
    card->deleteLater();
  }
  hovered_member_.reset();
  tooltip_kind_ = TooltipKind::None;
}

}  // namespace app::desktop
