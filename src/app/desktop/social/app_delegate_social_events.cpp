// Applying the chat session's social and group events: public channel
// lists, friends, blocked accounts, group invitations, group details and
// group search results.
#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/settings/settings.hpp"

namespace app::desktop {

void AppDelegate::apply_social_event(chat::ChatEvent event) {
  using E = chat::ChatEvent;
  AppDelegateState& s = *state_;
  if (const auto* page = event.as<E::ConferenceDescriptions>()) {
    // The join dialog reads the list when it next draws.
    merge_conference_ids(*s.conference_ids.borrow_mut(), page->identifiers, page->is_last);
  } else if (auto* blocked = std::get_if<E::BlockedAccounts>(&event.value)) {
    *s.blocked_accounts.borrow_mut() = std::move(blocked->accounts);
    render_blocked_accounts();
  } else if (const auto* invitation = event.as<E::GroupInvitation>()) {
    if (std::getenv("ZO2_TRACE_NATIVE_ROUTES")) fmt::print(stderr, "club-invite group_id={}\n", invitation->group_id);
    show_toast({std::nullopt, std::nullopt, s.next_toast_tag++, invitation->group_id});
  } else if (const auto* update = event.as<E::GroupUpdate>()) {
    if (update->member) s.own_groups.borrow_mut()->insert(update->group_id);
    if (!update->name) return;
    const std::string& name = *update->name;
    (*s.group_names.borrow_mut())[update->group_id] = {name, update->is_private, update->kind, update->category};
    // Search results name many groups; a launch reads back only these.
    if (const std::set<std::uint32_t> kept = groups_with_saved_names(); kept.contains(update->group_id))
      write_group_name(defaults_, update->group_id, name, kept);
    if (!s.model.rename_group_tabs(update->group_id, name).empty()) redraw_channel_views();
    // A burst of group details redraws the list once.
    schedule_join_redraw();
    if (!name.empty()) name_invitation_cards(update->group_id, name);
  } else if (auto* results = std::get_if<E::GroupSearchResults>(&event.value)) {
    *s.group_search_results.borrow_mut() = std::move(results->group_ids);
    render_join_list();
  }
}

std::set<std::uint32_t> AppDelegate::groups_with_saved_names() const {
  const AppDelegateState& s = *state_;
  std::set<std::uint32_t> kept = *s.own_groups.borrow();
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
    const auto names = state_->group_names.borrow();
    for (const ChannelTab& tab : *state_->model.tabs()) {
      const auto* club = std::get_if<chat::ChatChannel::Club>(&tab.channel.value);
      if (!club) continue;
      if (const auto it = names->find(club->club_id); it != names->end())
        named.emplace_back(it->first, it->second.name);
    }
  }
  for (const auto& [id, name] : named) write_group_name(defaults_, id, name, kept);
}

void AppDelegate::reset_group_state() {
  AppDelegateState& s = *state_;
  s.conference_ids.borrow_mut()->clear();
  s.own_groups.borrow_mut()->clear();
  s.group_search_results.borrow_mut()->clear();
}

}  // namespace app::desktop
