// The member card: shown when the pointer rests on a roster row or a
// member's name in the transcript, driven by the event pump's pointer poll
// (which the window's pointer events wake) rather than by enter and leave
// events of the rows, since rows move under a still pointer.
#include <QCursor>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/desktop/controls/animation_helpers.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/roster/member_views.hpp"
#include "app/desktop/shell/modal_window.hpp"
#include "app/desktop/model/roster_rules.hpp"
#include "app/desktop/roster/roster_table.hpp"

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

bool roster_scrolled(const AppDelegateState& s) {
  const platform::ScrollView* scroll = s.roster_scroll_view.get();
  if (!scroll) return false;
  const double offset = scroll->content_view()->bounds().y;
  return std::abs(offset - s.roster_scroll_offset) > std::numeric_limits<double>::epsilon();
}

}  // namespace

platform::Point AppDelegate::pointer_location(const platform::View& content) const {
  // The window's own pointer events say where the pointer is; asking the
  // display server would cost a round trip every tick.
  QPointF global = QCursor::pos();
  if (const PointerTracker* tracker = state_->pointer_tracker.data())
    global = tracker->position().value_or(QPointF(-1e6, -1e6));
  return content.point_from_qt(content.mapFromGlobal(global));
}

bool AppDelegate::pointer_poll_pending() const {
  const AppDelegateState& s = *state_;
  const platform::View* content = s.window ? s.window->content_view() : nullptr;
  if (!content) return false;
  return roster_scrolled(s) || moved_from(s.last_pointer, pointer_location(*content));
}

void AppDelegate::poll_pointer() {
  AppDelegateState& s = *state_;
  platform::View* content = s.window ? s.window->content_view() : nullptr;
  if (!content) return;
  // A panel covers the roster and the transcript: no card, and nothing
  // beneath it is hit-tested, so none can be scheduled behind the panel.
  if (any_overlay_visible()) {
    s.pointer_over_roster = false;
    return hide_roster_tooltip();
  }

  RosterTable* table = s.roster.get();
  if (roster_scrolled(s)) {
    s.roster_scroll_offset = s.roster_scroll_view->content_view()->bounds().y;
    hide_roster_tooltip();
    return;
  }

  const platform::Point p = pointer_location(*content);
  std::optional<platform::Point> in_table;
  if (table) {
    const platform::Point q = table->convert_point_from(p, content);
    if (contains(table->visible_rect(), q)) in_table = q;
  }
  s.pointer_over_roster = in_table.has_value();

  if (moved_from(s.last_pointer, p)) {
    s.last_pointer = p;
    if (in_table) {
      const int row = table->row_at(*in_table);
      const std::vector<std::uint32_t>& ids = visible_roster_ids();
      platform::View* view = row >= 0 ? table->row_view(row) : nullptr;
      if (std::size_t(row) < ids.size() && view) return track_roster_hover(ids[std::size_t(row)], view);
    }
    if (const auto name = user_handle_at_point(p)) return track_transcript_hover(name->first, name->second);
    return hide_roster_tooltip();
  }

  // A still pointer: only a card already up needs anything.
  if (!s.tooltip_view) return;
  switch (s.tooltip_kind) {
    case TooltipKind::RosterRow: {
      // Rows may move under a still pointer; the card follows its member.
      if (!s.hovered_member || !table) return;
      const std::vector<std::uint32_t>& ids = visible_roster_ids();
      const auto it = std::find(ids.begin(), ids.end(), *s.hovered_member);
      platform::View* view = it == ids.end() ? nullptr : table->row_view(int(it - ids.begin()));
      if (!view) return hide_roster_tooltip();
      return position_roster_tooltip(view->convert_to(view->bounds(), content));
    }
    case TooltipKind::TranscriptName:
      if (const auto name = user_handle_at_point(p)) return track_transcript_hover(name->first, name->second);
      return hide_roster_tooltip();
    case TooltipKind::None: return hide_roster_tooltip();
  }
}

void AppDelegate::track_roster_hover(std::uint32_t id, platform::View* row) {
  AppDelegateState& s = *state_;
  if (any_overlay_visible()) return hide_roster_tooltip();
  PendingTooltip tooltip;
  {
    const auto tabs = s.model.tabs();
    if (s.model.current_tab() >= tabs->size()) return;
    const ChannelTab& tab = (*tabs)[s.model.current_tab()];
    const auto it = std::find_if(tab.members.begin(), tab.members.end(), [&](const auto& m) { return m.id == id; });
    if (it == tab.members.end()) return;
    tooltip.member = *it;
    tooltip.channel_name = tab.name;
  }
  platform::View* content = s.window ? s.window->content_view() : nullptr;
  if (!content || !row) return;
  tooltip.anchor = row->convert_to(row->bounds(), content);
  tooltip.kind = TooltipKind::RosterRow;
  schedule_roster_tooltip(std::move(tooltip));
}

void AppDelegate::track_transcript_hover(std::uint32_t id, platform::Rect anchor) {
  AppDelegateState& s = *state_;
  if (any_overlay_visible()) return hide_roster_tooltip();
  PendingTooltip tooltip;
  {
    const auto tabs = s.model.tabs();
    if (s.model.current_tab() >= tabs->size()) return;
    const ChannelTab& tab = (*tabs)[s.model.current_tab()];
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

void AppDelegate::schedule_roster_tooltip(PendingTooltip tooltip) {
  AppDelegateState& s = *state_;
  if (s.tooltip_view) return build_roster_tooltip(std::move(tooltip));
  cancel_roster_tooltip();
  *s.pending_tooltip.borrow_mut() = std::move(tooltip);
  if (!s.tooltip_timer) {
    s.tooltip_timer = new QTimer(this);
    s.tooltip_timer->setSingleShot(true);
    QObject::connect(s.tooltip_timer, &QTimer::timeout, this, [this] { perform(Action::showPendingTooltip, nullptr); });
  }
  // Every movement calls this again, so the wait counts from the last one.
  s.tooltip_timer->start(kWaitMs);
}

void AppDelegate::showPendingTooltip(platform::View*) {
  std::optional<PendingTooltip> pending = std::exchange(*state_->pending_tooltip.borrow_mut(), std::nullopt);
  if (pending) build_roster_tooltip(std::move(*pending));
}

void AppDelegate::build_roster_tooltip(PendingTooltip tooltip) {
  AppDelegateState& s = *state_;
  if (s.tooltip_view && s.hovered_member == tooltip.member.id) {
    s.tooltip_kind = tooltip.kind;
    return position_roster_tooltip(tooltip.anchor);
  }
  hide_roster_tooltip();
  ImageRef portrait;
  if (const auto& avatar = tooltip.member.avatar)
    portrait = cached_image(*s.portraits.borrow_mut(), avatar->table_id, avatar->offset);
  platform::View* content = s.window ? s.window->content_view() : nullptr;
  if (!content) return;
  platform::View* card = make_member_card(s.assets, std::move(portrait), tooltip.member, tooltip.channel_name);
  // The card only shows; clicks go to what lies beneath.
  card->setAttribute(Qt::WA_TransparentForMouseEvents);
  card->set_origin(tooltip_origin(content->bounds(), tooltip.anchor));
  content->add_subview(card);
  s.hovered_member = tooltip.member.id;
  s.tooltip_kind = tooltip.kind;
  s.tooltip_view = card;
  animate_alpha(card, {}, 1.0, 0.12);
}

void AppDelegate::position_roster_tooltip(platform::Rect anchor) {
  AppDelegateState& s = *state_;
  platform::View* content = s.window ? s.window->content_view() : nullptr;
  if (!s.tooltip_view || !content) return;
  s.tooltip_view->set_origin(tooltip_origin(content->bounds(), anchor));
}

void AppDelegate::cancel_roster_tooltip() {
  AppDelegateState& s = *state_;
  if (s.tooltip_timer) s.tooltip_timer->stop();
  s.pending_tooltip.borrow_mut()->reset();
}

void AppDelegate::hide_roster_tooltip() {
  AppDelegateState& s = *state_;
  cancel_roster_tooltip();
  if (QPointer<platform::View> card = std::exchange(s.tooltip_view, nullptr)) {
    card->remove_from_superview();
    card->deleteLater();
  }
  s.hovered_member.reset();
  s.tooltip_kind = TooltipKind::None;
}

}  // namespace app::desktop
