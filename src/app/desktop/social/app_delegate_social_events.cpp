// Applying the chat session's social and group events: public channel
// lists, friends, blocked accounts, group invitations, group details and
// group search results.
#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/store/settings.hpp"

namespace app::desktop {

void AppDelegate::apply_social_event(chat::ChatEvent event) {
  if (const auto* invitation = event.as<chat::ChatEvent::GroupInvitation>()) {
    if (std::getenv("ZO2_TRACE_NATIVE_ROUTES")) fmt::print(stderr, "club-invite group_id={}\n", invitation->group_id);
  }
  // Only whispers carry a receive time.
  apply_social_changes(state_->model.social().apply(std::move(event), {}, friends_panel_shown()));
}

bool AppDelegate::friends_panel_shown() const {
  const OverlayViews& o = overlays_.views(OverlayKind::Friends);
  return o.overlay && !o.overlay->hidden();
}

void AppDelegate::apply_social_changes(const SocialChanges& changes) {
  namespace sc = social_change;
  // The friends panel with the badge, the join list and the Privacy page
  // are their areas'.
  social_.apply(changes, friends_panel_shown());
  join_.apply(changes);
  settings_.apply_social_changes(changes, state_->model.social());
  // The other views redraw once for the whole answer, after it.
  for (const SocialChange& change : changes) {
    if (const auto* named = std::get_if<sc::GroupNamed>(&change)) {
      // Search results name many groups; a launch reads back only these.
      if (const std::set<std::uint32_t> kept = groups_with_saved_names(); kept.contains(named->group_id))
        write_group_name(defaults_, named->group_id, named->name, kept);
      if (!state_->model.rename_group_tabs(named->group_id, named->name).empty()) redraw_channel_views();
    } else if (const auto* added = std::get_if<sc::InvitationAdded>(&change)) {
      show_invitation_card(added->tag);
    } else if (const auto* renamed = std::get_if<sc::InvitationRenamed>(&change)) {
      name_invitation_card(renamed->tag);
    } else if (const auto* removed = std::get_if<sc::InvitationRemoved>(&change)) {
      remove_toast(removed->tag);
      layout_toasts();
    } else if (std::holds_alternative<sc::InvitationsCleared>(change)) {
      remove_toast_cards();
    }
    // The public channels, own groups, forgotten names and conversations
    // are read by their views when those next draw; the blocked accounts
    // are the settings panel's to redraw.
  }
}

std::set<std::uint32_t> AppDelegate::groups_with_saved_names() const {
  const AppDelegateState& s = *state_;
  std::set<std::uint32_t> kept = s.model.social().own_groups();
  auto add = [&](const chat::ChatChannel& channel) {
    if (const auto* club = std::get_if<chat::ChatChannel::Club>(&channel.value)) kept.insert(club->club_id);
  };
  for (const ChannelTab& tab : *s.model.tabs()) add(tab.channel);
  if (const auto saved = defaults_.string_for_key(keys::open_channels))
    for (const chat::ChatChannel& channel : parse_channel_key_lines(*saved)) add(channel);
  return kept;
}

void AppDelegate::save_group_names_of_tabs() {
  const std::set<std::uint32_t> kept = groups_with_saved_names();
  std::vector<std::pair<std::uint32_t, std::string>> named;
  {
    const std::map<std::uint32_t, GroupName>& names = state_->model.social().group_names();
    for (const ChannelTab& tab : *state_->model.tabs()) {
      const auto* club = std::get_if<chat::ChatChannel::Club>(&tab.channel.value);
      if (!club) continue;
      if (const auto it = names.find(club->club_id); it != names.end()) named.emplace_back(it->first, it->second.name);
    }
  }
  for (const auto& [id, name] : named) write_group_name(defaults_, id, name, kept);
}

void AppDelegate::reset_group_state() {
  // Nothing redraws: the join list reads the groups afresh when it next
  // opens.
  (void)state_->model.social().reset_groups();
}

}  // namespace app::desktop
