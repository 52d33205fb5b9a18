#include "app/desktop/model/social_model.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <utility>

#include "app/desktop/model/every_kind.hpp"

namespace app::desktop {

namespace {

namespace sc = social_change;

std::uint64_t unread_of(const UnreadWhispers& unread, const chat::PartnerKey& key) {
  const auto it = unread.find(key);
  return it == unread.end() ? 0 : it->second;
}

}  // namespace

std::string describe(const SocialChange& change) {
  struct Describe {
    std::string operator()(const sc::FriendsChanged&) const { return "friends"; }
    std::string operator()(const sc::ConversationChanged& c) const { return "conversation " + describe_key(c.key); }
    std::string operator()(const sc::UnreadChanged& c) const {
      return fmt::format("unread {} {}", describe_key(c.key), c.unread);
    }
    std::string operator()(const sc::OpenConversationChanged& c) const {
      return "open conversation " + (c.key ? describe_key(*c.key) : std::string("(list)"));
    }
    std::string operator()(const sc::ConversationsCleared&) const { return "conversations cleared"; }
    std::string operator()(const sc::BlockedChanged&) const { return "blocked accounts"; }
    std::string operator()(const sc::ConferencesChanged&) const { return "public channels"; }
    std::string operator()(const sc::OwnGroupsChanged&) const { return "own groups"; }
    std::string operator()(const sc::GroupNamed& c) const {
      return fmt::format("group {} named {}", c.group_id, c.name);
    }
    std::string operator()(const sc::GroupNamesCleared&) const { return "group names cleared"; }
    std::string operator()(const sc::SearchResultsChanged&) const { return "search results"; }
    std::string operator()(const sc::InvitationAdded& c) const { return fmt::format("invitation {} added", c.tag); }
    std::string operator()(const sc::InvitationRenamed& c) const { return fmt::format("invitation {} named", c.tag); }
    std::string operator()(const sc::InvitationRemoved& c) const { return fmt::format("invitation {} removed", c.tag); }
    std::string operator()(const sc::InvitationsCleared&) const { return "invitations cleared"; }
  };
  return std::visit(Describe{}, change);
}

SocialChanges SocialModel::apply(SocialEvent event, const std::string& receive_time, bool panel_shown) {
  using E = chat::ChatEvent;
  return visit_every_kind(
      event,
      [&](const E::Whisper& whisper) {
        return apply_whisper(whisper.partner, {receive_time, whisper.text, whisper.outgoing}, panel_shown);
      },
      [&](const E::WhisperFailed& failed) -> SocialChanges {
        // What the user wrote stays where they wrote it, with why it never
        // went: under the line shown when it was sent (the newest of that
        // text not yet marked), or as a line of its own when that one is gone.
        std::string why = whisper_failure_text(failed.partner.name, failed.reason);
        if (const auto lines = conversations_.find(failed.partner.key); lines != conversations_.end()) {
          for (auto line = lines->second.rbegin(); line != lines->second.rend(); ++line) {
            if (!line->outgoing || line->failure || line->text != failed.text) continue;
            line->failure = std::move(why);
            return {sc::ConversationChanged{failed.partner.key}};
          }
        }
        ConversationLine line{receive_time, failed.text, true, std::move(why)};
        return apply_whisper(failed.partner, std::move(line), panel_shown);
      },
      [&](E::Friends& list) -> SocialChanges {
        // Presence echoes that change nothing redraw nothing.
        if (friends_ == list.friends) return {};
        friends_ = std::move(list.friends);
        titles_.set_friends(friends_);
        return {sc::FriendsChanged{}};
      },
      [&](E::BlockedAccounts& blocked) -> SocialChanges {
        blocked_accounts_ = std::move(blocked.accounts);
        return {sc::BlockedChanged{}};
      },
      [&](const E::ConferenceDescriptions& page) -> SocialChanges {
        merge_conference_ids(conference_ids_, page.identifiers, page.is_last);
        return {sc::ConferencesChanged{}};
      },
      [&](const E::GroupInvitation& invited) {
        return add_invitation({std::nullopt, std::nullopt, take_toast_tag(), invited.group_id});
      },
      [&](const E::GroupUpdate& update) { return apply_group_update(update); },
      [&](E::GroupSearchResults& results) -> SocialChanges {
        group_search_results_ = std::move(results.group_ids);
        return {sc::SearchResultsChanged{}};
      });
}

SocialChanges SocialModel::apply_whisper(const chat::WhisperPartner& partner, ConversationLine line, bool panel_shown) {
  // A line is seen only when its conversation is on screen: an open one
  // behind a closed panel is not.
  const std::optional<chat::PartnerKey> on_screen = panel_shown ? open_conversation_ : std::nullopt;
  const chat::PartnerKey& key = partner.key;
  const std::uint64_t unread_before = unread_of(unread_whispers_, key);
  file_whisper(conversations_, unread_whispers_, on_screen, key, std::move(line));
  // The latest line knows them best: their name, and their presence if any.
  conversation_partners_.insert_or_assign(key, partner);
  titles_.add_row(key);
  titles_.set_partner(key, partner.name);
  SocialChanges changes{sc::ConversationChanged{key}};
  if (const std::uint64_t unread = unread_of(unread_whispers_, key); unread != unread_before)
    changes.push_back(sc::UnreadChanged{key, unread});
  return changes;
}

SocialChanges SocialModel::apply_group_update(const chat::ChatEvent::GroupUpdate& update) {
  SocialChanges changes;
  if (update.member && own_groups_.insert(update.group_id).second) changes.push_back(sc::OwnGroupsChanged{});
  if (!update.name) return changes;
  const std::string& name = *update.name;
  group_names_[update.group_id] = {name, update.is_private, update.kind, update.category};
  changes.push_back(sc::GroupNamed{update.group_id, name});
  // An empty name names no card.
  if (name.empty()) return changes;
  for (toast::GroupInvitation& invitation : group_invitations_) {
    if (invitation.group_id != update.group_id || invitation.group_name) continue;
    invitation.group_name = name;
    changes.push_back(sc::InvitationRenamed{invitation.tag});
  }
  return changes;
}

SocialChanges SocialModel::open_conversation(const chat::WhisperPartner& partner) {
  const chat::PartnerKey& key = partner.key;
  if (conversation_partners_.try_emplace(key, partner).second) titles_.set_partner(key, partner.name);
  open_conversation_ = key;
  SocialChanges changes{sc::OpenConversationChanged{key}};
  if (unread_whispers_.erase(key) > 0) changes.push_back(sc::UnreadChanged{key, 0});
  return changes;
}

SocialChanges SocialModel::close_conversation() {
  open_conversation_.reset();
  return {sc::OpenConversationChanged{std::nullopt}};
}

SocialChanges SocialModel::add_invitation(toast::GroupInvitation invitation) {
  const std::uint64_t tag = invitation.tag;
  group_invitations_.push_back(std::move(invitation));
  return {sc::InvitationAdded{tag}};
}

SocialChanges SocialModel::remove_invitation(std::uint64_t tag) {
  if (std::erase_if(group_invitations_, [&](const toast::GroupInvitation& i) { return i.tag == tag; }) == 0) return {};
  return {sc::InvitationRemoved{tag}};
}

SocialChanges SocialModel::clear_search_results() {
  if (group_search_results_.empty()) return {};
  group_search_results_.clear();
  return {sc::SearchResultsChanged{}};
}

SocialChanges SocialModel::forget_session_lists() {
  friends_.clear();
  titles_.set_friends(friends_);
  blocked_accounts_.clear();
  return {sc::FriendsChanged{}, sc::BlockedChanged{}};
}

SocialChanges SocialModel::forget_blocked_accounts() {
  blocked_accounts_.clear();
  return {sc::BlockedChanged{}};
}

SocialChanges SocialModel::reset_groups() {
  SocialChanges changes;
  if (!conference_ids_.empty()) changes.push_back(sc::ConferencesChanged{});
  if (!own_groups_.empty()) changes.push_back(sc::OwnGroupsChanged{});
  if (!group_search_results_.empty()) changes.push_back(sc::SearchResultsChanged{});
  conference_ids_.clear();
  own_groups_.clear();
  group_search_results_.clear();
  return changes;
}

SocialChanges SocialModel::forget_account() {
  group_names_.clear();
  conversations_.clear();
  unread_whispers_.clear();
  conversation_partners_.clear();
  titles_.clear();
  open_conversation_.reset();
  SocialChanges changes{sc::GroupNamesCleared{}, sc::ConversationsCleared{}};
  for (SocialChange& change : forget_session_lists()) changes.push_back(std::move(change));
  for (SocialChange& change : forget_invitations()) changes.push_back(std::move(change));
  return changes;
}

SocialChanges SocialModel::forget_invitations() {
  group_invitations_.clear();
  return {sc::InvitationsCleared{}};
}

const chat::WhisperPartner* SocialModel::conversation_partner(const chat::PartnerKey& key) const {
  const auto it = conversation_partners_.find(key);
  return it == conversation_partners_.end() ? nullptr : &it->second;
}

const toast::GroupInvitation* SocialModel::invitation(std::uint64_t tag) const {
  const auto it = std::find_if(group_invitations_.begin(), group_invitations_.end(),
                               [&](const toast::GroupInvitation& i) { return i.tag == tag; });
  return it == group_invitations_.end() ? nullptr : &*it;
}

}  // namespace app::desktop
