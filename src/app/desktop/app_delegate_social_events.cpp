// Applying the chat session's social and group events: public channel
// lists, friends, blocked accounts, group invitations, group details and
// group search results.
#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>

#include "app/desktop/app_delegate.hpp"
#include "app/desktop/settings.hpp"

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
    write_group_name(defaults_, update->group_id, name);
    if (rename_group_tabs(*s.tabs.borrow_mut(), update->group_id, name)) {
      redraw_channel_views();
    }
    // A burst of group details redraws the list once.
    schedule_join_redraw();
    if (!name.empty()) name_invitation_cards(update->group_id, name);
  } else if (auto* results = std::get_if<E::GroupSearchResults>(&event.value)) {
    *s.group_search_results.borrow_mut() = std::move(results->group_ids);
    render_join_list();
  }
}

void AppDelegate::reset_group_state() {
  AppDelegateState& s = *state_;
  s.conference_ids.borrow_mut()->clear();
  s.own_groups.borrow_mut()->clear();
  s.group_search_results.borrow_mut()->clear();
}

}  // namespace app::desktop
