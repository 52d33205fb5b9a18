#include "app/desktop/model/social_model.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <utility>

#include "app/desktop/model/every_kind.hpp"
#include "chat/reply_target.hpp"

namespace app::desktop {

namespace {

namespace sc = social_change;

std::uint64_t unread_of(const UnreadWhispers& unread, const chat::PartnerKey& key) {
  const auto it = unread.find(key);
  return it == unread.end() ? 0 : it->second;
}

// A character known only by its full name.
bool is_name(const chat::PartnerKey& key) { return std::holds_alternative<chat::PartnerKey::Toon>(key.value); }

}  // namespace

std::string describe(const SocialChange& change) {
  struct Describe {
    std::string operator()(const sc::FriendsChanged&) const { return "friends"; }
    std::string operator()(const sc::ConversationChanged& c) const { return "conversation " + describe_key(c.key); }
    std::string operator()(const sc::ConversationRekeyed& c) const {
      return fmt::format("conversation {} now {}", describe_key(c.from), describe_key(c.to));
    }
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
        if (whisper.writer_placed) return apply_placement(whisper.partner, panel_shown);
        return apply_whisper(whisper.partner, {receive_time, whisper.text, whisper.outgoing}, panel_shown);
      },
      [&](const E::WhisperFailed& failed) -> SocialChanges {
        // What the user wrote stays where they wrote it, with why it never
        // went: under the line shown when it was sent (the newest of that
        // text not yet marked), or as a line of its own when that one is gone.
        std::string why = whisper_failure_text(failed.partner.name, failed.reason);
        SocialChanges changes;
        const chat::PartnerKey key = gather(person_of(failed.partner.key), panel_shown, changes);
        if (const auto lines = conversations_.find(key); lines != conversations_.end()) {
          for (auto line = lines->second.rbegin(); line != lines->second.rend(); ++line) {
            if (!line->outgoing || line->failure || line->text != failed.text) continue;
            line->failure = std::move(why);
            changes.push_back(sc::ConversationChanged{key});
            return changes;
          }
        }
        ConversationLine line{receive_time, failed.text, true, std::move(why)};
        for (SocialChange& change : apply_whisper(failed.partner, std::move(line), panel_shown))
          changes.push_back(std::move(change));
        return changes;
      },
      [&](E::Friends& list) -> SocialChanges {
        // Presence echoes that change nothing redraw nothing.
        if (friends_ == list.friends) return {};
        friends_ = std::move(list.friends);
        titles_.set_friends(friends_);
        people_.set_friends(friends_);
        // Each friend's conversations, under whatever identity they stood,
        // are hers now.
        SocialChanges changes{sc::FriendsChanged{}};
        for (const PersonIndex::Person& person : people_.friends()) (void)gather(person, panel_shown, changes);
        return changes;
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
  // A line received tells who wrote it, as this session knows her; a line
  // of ours only where it was written, whatever the conversation's partner
  // was known as then.
  const bool received = !line.outgoing;
  if (received) people_.link(partner.lasting, partner.identities);
  SocialChanges changes;
  const PersonIndex::Person person = received ? person_of(partner) : person_of(partner.key);
  // A name someone writes under in this connection, or the server's copy
  // of a whisper of ours names (the session says who it names: a line
  // written in a conversation carries only its key), is theirs in it; the
  // conversation under it from before stays whoever's it was then.
  if ((received || !partner.identities.empty()) && stale_names_.contains(person.key)) retire(person.key, changes);
  const chat::PartnerKey key = gather(person, panel_shown, changes);
  // A line is seen only when its conversation is on screen: an open one
  // behind a closed panel is not.
  const std::optional<chat::PartnerKey> on_screen = panel_shown ? open_conversation_ : std::nullopt;
  const std::uint64_t unread_before = unread_of(unread_whispers_, key);
  line.arrival = next_arrival_++;
  file_whisper(conversations_, unread_whispers_, on_screen, key, std::move(line));
  // The latest line received knows them best: their name, and their
  // presence if any. The conversation is found by its key alone: what
  // this session knew the writer by is not kept with it.
  chat::WhisperPartner known = partner;
  known.key = key;
  known.identities.clear();
  if (received) {
    conversation_partners_.insert_or_assign(key, std::move(known));
    titles_.set_partner(key, partner.name);
  } else if (conversation_partners_.try_emplace(key, std::move(known)).second) {
    titles_.set_partner(key, partner.name);
  }
  titles_.add_row(key);
  changes.push_back(sc::ConversationChanged{key});
  if (const std::uint64_t unread = unread_of(unread_whispers_, key); unread != unread_before)
    changes.push_back(sc::UnreadChanged{key, unread});
  return changes;
}

SocialChanges SocialModel::apply_placement(const chat::WhisperPartner& partner, bool panel_shown) {
  // Who wrote is known for good now: her conversation is filed, titled and
  // answered by it.
  people_.link(partner.lasting, partner.identities);
  SocialChanges changes;
  const PersonIndex::Person person = person_of(partner);
  if (stale_names_.contains(person.key)) return changes;
  const chat::PartnerKey key = gather(person, panel_shown, changes);
  const auto known = conversation_partners_.find(key);
  // Nothing of hers is shown: nothing to file.
  if (known == conversation_partners_.end()) return changes;
  known->second = partner;
  known->second.key = key;
  known->second.identities.clear();
  titles_.set_partner(key, partner.name);
  changes.push_back(sc::ConversationChanged{key});
  return changes;
}

void SocialModel::retire(const chat::PartnerKey& key, SocialChanges& changes) {
  chat::PartnerKey earlier = key;
  std::get<chat::PartnerKey::Toon>(earlier.value).earlier = ++earlier_names_;
  stale_names_.erase(key);
  stale_names_.insert(earlier);
  bool has_lines = false;
  if (auto lines = conversations_.extract(key)) {
    lines.key() = earlier;
    has_lines = !lines.mapped().empty();
    conversations_.insert(std::move(lines));
  }
  std::uint64_t unread = 0;
  if (auto count = unread_whispers_.extract(key)) {
    count.key() = earlier;
    unread = count.mapped();
    unread_whispers_.insert(std::move(count));
  }
  titles_.remove(key);
  if (auto partner = conversation_partners_.extract(key)) {
    partner.key() = earlier;
    partner.mapped().key = earlier;
    const std::string name = partner.mapped().name;
    conversation_partners_.insert(std::move(partner));
    titles_.set_partner(earlier, name);
    titles_.set_earlier(earlier);
    if (has_lines) titles_.add_row(earlier);
  }
  // The open one stays in view, under its new key.
  if (open_conversation_ == key) open_conversation_ = earlier;
  changes.push_back(sc::ConversationRekeyed{key, earlier});
  changes.push_back(sc::ConversationChanged{earlier});
  if (unread > 0) changes.push_back(sc::UnreadChanged{earlier, unread});
}

PersonIndex::Person SocialModel::person_of(const chat::WhisperPartner& partner) const {
  std::vector<chat::PartnerKey> keys = partner.identities;
  keys.push_back(partner.key);
  return people_.person_of(keys, partner.key);
}

PersonIndex::Person SocialModel::person_of(const chat::PartnerKey& key) const {
  // A full name no line came under in this connection is whoever had it
  // then, not whom this connection finds by it.
  if (stale_names_.contains(key)) return {key, {key}};
  return people_.person_of(std::span(&key, 1), key);
}

chat::PartnerKey SocialModel::gather(const PersonIndex::Person& person, bool panel_shown, SocialChanges& changes) {
  const chat::PartnerKey& key = person.key;
  // Every conversation has its partner, an empty one opened from a friend
  // row too.
  std::vector<chat::PartnerKey> others;
  for (const chat::PartnerKey& identity : person.identities) {
    if (identity == key || !conversation_partners_.contains(identity)) continue;
    // A conversation under a full name no line came under since the last
    // connection is whoever had the name then.
    if (stale_names_.contains(identity)) continue;
    others.push_back(identity);
  }
  if (others.empty()) return key;

  // The partner of the newest line, an empty conversation's only when none
  // has lines; on a tie the one under her key.
  const auto last_arrival = [&](const chat::PartnerKey& k) -> std::optional<std::uint64_t> {
    const auto lines = conversations_.find(k);
    if (lines == conversations_.end() || lines->second.empty()) return std::nullopt;
    return lines->second.back().arrival;
  };
  std::optional<chat::PartnerKey> newest;
  if (conversation_partners_.contains(key)) newest = key;
  for (const chat::PartnerKey& other : others)
    if (!newest || last_arrival(other) > last_arrival(*newest)) newest = other;
  chat::WhisperPartner partner = conversation_partners_.at(*newest);
  partner.key = key;

  const std::uint64_t unread_before = unread_of(unread_whispers_, key);
  std::uint64_t unread = unread_before;
  bool shown = open_conversation_ == key;
  std::vector<ConversationLine> lines;
  if (const auto own = conversations_.find(key); own != conversations_.end()) {
    lines = std::move(own->second);
    conversations_.erase(own);
  }
  for (const chat::PartnerKey& other : others) {
    if (const auto theirs = conversations_.find(other); theirs != conversations_.end()) {
      lines.insert(lines.end(), std::make_move_iterator(theirs->second.begin()),
                   std::make_move_iterator(theirs->second.end()));
      conversations_.erase(theirs);
    }
    // What is kept by that conversation (a line held for it) is hers too,
    // and left under a name it could wait for the name's next writer.
    changes.push_back(sc::ConversationRekeyed{other, key});
    unread += unread_of(unread_whispers_, other);
    unread_whispers_.erase(other);
    conversation_partners_.erase(other);
    titles_.remove(other);
    if (open_conversation_ == other) {
      // The open one stays in view, under her key.
      open_conversation_ = key;
      shown = true;
    }
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const ConversationLine& a, const ConversationLine& b) { return a.arrival < b.arrival; });
  if (lines.size() > kConversationLines) lines.erase(lines.begin(), lines.end() - kConversationLines);
  const bool has_lines = !lines.empty();
  if (has_lines) conversations_.insert_or_assign(key, std::move(lines));
  if (shown && panel_shown) unread = 0;
  if (unread > 0)
    unread_whispers_.insert_or_assign(key, unread);
  else
    unread_whispers_.erase(key);
  const std::string name = partner.name;
  conversation_partners_.insert_or_assign(key, std::move(partner));
  titles_.set_partner(key, name);
  if (has_lines) titles_.add_row(key);
  changes.push_back(sc::ConversationChanged{key});
  if (unread != unread_before) changes.push_back(sc::UnreadChanged{key, unread});
  return key;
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
  SocialChanges changes;
  // Whose it is follows from its key and the list as it is now, not from
  // whoever wrote its newest line.
  const chat::PartnerKey key = gather(person_of(partner.key), false, changes);
  chat::WhisperPartner known = partner;
  known.key = key;
  known.identities.clear();
  if (conversation_partners_.try_emplace(key, std::move(known)).second) titles_.set_partner(key, partner.name);
  open_conversation_ = key;
  changes.push_back(sc::OpenConversationChanged{key});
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
  people_.set_friends(friends_);
  blocked_accounts_.clear();
  return {sc::FriendsChanged{}, sc::BlockedChanged{}};
}

SocialChanges SocialModel::forget_blocked_accounts() {
  blocked_accounts_.clear();
  return {sc::BlockedChanged{}};
}

SocialChanges SocialModel::sign_in_starting() {
  login_page_ = false;
  forget_connection_facts();
  return forget_blocked_accounts();
}

void SocialModel::forget_connection_facts() {
  // The friends kept until the new list comes are written to by who they
  // are, for the new session to find.
  for (chat::ChatFriend& f : friends_) {
    f.target = chat::target_of(f.key);
    std::erase_if(f.aliases, is_name);
  }
  for (auto& [key, partner] : conversation_partners_) {
    partner.presence_id.reset();
    partner.presence_state = chat::PresenceState::Unknown;
    if (!is_name(key)) continue;
    stale_names_.insert(key);
    titles_.set_earlier(key);
  }
  people_.new_session();
}

bool SocialModel::addressable(const chat::PartnerKey& key) const { return !stale_names_.contains(key); }

SocialChanges SocialModel::signed_in_as(const std::optional<connection::SignedInAccount>& account) {
  const bool same = account && account_ && *account == *account_;
  const bool other = account && account_ && !same;
  // Whoever signed in on the login page without the service naming them
  // may be anyone.
  const bool forget = other || (!same && login_page_);
  login_page_ = false;
  // Lists kept for an account the service did not name stay its lists.
  if (account || forget) account_ = account;
  if (!forget) return {};
  return forget_session_lists();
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
  people_.clear();
  stale_names_.clear();
  open_conversation_.reset();
  account_.reset();
  login_page_ = false;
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
