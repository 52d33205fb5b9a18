#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/connection/signed_in_account.hpp"
#include "app/desktop/model/conversation_titles.hpp"
#include "app/desktop/model/group_invitation.hpp"
#include "app/desktop/model/group_rules.hpp"
#include "app/desktop/model/person_index.hpp"
#include "app/desktop/model/social_change.hpp"
#include "app/desktop/model/social_rules.hpp"
#include "chat/blocked_account.hpp"
#include "chat/chat_event.hpp"
#include "chat/chat_friend.hpp"
#include "chat/whisper_target.hpp"

namespace app::desktop {

// The chat events of the social kinds, which the social model takes whole.
using SocialEvent =
    std::variant<chat::ChatEvent::Whisper, chat::ChatEvent::WhisperFailed, chat::ChatEvent::Friends,
                 chat::ChatEvent::BlockedAccounts, chat::ChatEvent::ConferenceDescriptions,
                 chat::ChatEvent::GroupInvitation, chat::ChatEvent::GroupUpdate, chat::ChatEvent::GroupSearchResults>;

// What the window knows of the account's people and groups: friends,
// whisper conversations with their unread counts and senders, the
// conversation the user has open, public channels, groups and their names,
// invitations and blocked accounts. It takes the chat events of those kinds
// and the user's decisions, and answers with the changes its views must
// redraw; it holds no view. Main thread only, like the window.
//
// A conversation is with a person: whatever identity her lines, her friends
// entry or her row came under, they are one conversation, under her friend
// key while she is listed. Conversations found to be one person's (a
// friends list or a line names their identities together) become one, their
// lines in the order they came. What a connection told of people holds in
// that connection only (see PersonIndex): its presence ids and its full
// names are forgotten when the next one starts, and a conversation is
// written to by the lasting identity it stands for, resolved anew.
class SocialModel {
 public:
  // One chat event of the social kinds: a whisper, a whisper that failed,
  // the friends list, the blocked accounts, a page of public channels, a
  // group invitation, a group's details or a group search's results.
  // `receive_time` ("h:mm a") stamps a whisper line; `panel_shown` says
  // whether the friends panel is on screen, as only a conversation on
  // screen reads its lines at once. Main thread; called by the chat model.
  SocialChanges apply(SocialEvent event, const std::string& receive_time, bool panel_shown);

  // ---- The user's decisions ----
  // Shows the conversation with `partner` (the person's its key stands for,
  // under whichever identity it is filed), its unread lines read. A
  // conversation already named by a line keeps the name that line gave.
  SocialChanges open_conversation(const chat::WhisperPartner& partner);
  // Back to the list.
  SocialChanges close_conversation();
  // An invitation shown by the window itself (the preview's samples).
  SocialChanges add_invitation(toast::GroupInvitation invitation);
  // The invitation was answered, dismissed or pushed out by a newer card.
  SocialChanges remove_invitation(std::uint64_t tag);
  // Every invitation goes unanswered (a connection state took the window
  // over, or the account signed out): always reported, so every card goes.
  SocialChanges forget_invitations();
  // A new typed search waits for its answer, or none is asked for.
  SocialChanges clear_search_results();
  // Another account's session starts without the last one's friends and
  // blocked accounts.
  SocialChanges forget_session_lists();
  // A new session starts without the last one's blocked accounts. Its
  // friends stay until its own list comes: the same account's friends are
  // friends throughout a reconnect.
  SocialChanges forget_blocked_accounts();
  // A sign-in starts, a new connection (see forget_blocked_accounts); whose
  // it is is not known yet. What the last connection said of people goes:
  // the presence ids it numbered (the friends kept are written to by their
  // account or character), and which characters its full names named.
  SocialChanges sign_in_starting();
  // The login page opened for this sign-in: anyone may sign in on it.
  void login_page_opened() { login_page_ = true; }
  // The sign-in is known to be `account`'s (none: the service did not name
  // it). The same account as before keeps the friends until its new list
  // replaces them; another account, or one the service did not name after
  // the login page, starts without them (forget_session_lists).
  SocialChanges signed_in_as(const std::optional<connection::SignedInAccount>& account);
  // A new session learns its public channels and groups afresh.
  SocialChanges reset_groups();
  // Signing out: nothing of this account stays for whoever signs in next
  // (its whispers, where replies went, group names, invitations, and the
  // session lists).
  SocialChanges forget_account();
  // The tag the next invitation takes; tags are never reused.
  std::uint64_t take_toast_tag() { return next_toast_tag_++; }

  // ---- What the views read ----
  // The whole list of the last friends event, in the order received.
  const std::vector<chat::ChatFriend>& friends() const { return friends_; }
  // Lines per conversation key for the life of the window, and the
  // received ones not yet seen.
  const Conversations& conversations() const { return conversations_; }
  const UnreadWhispers& unread_whispers() const { return unread_whispers_; }
  // Whom each conversation is with: its title, and where replies go.
  const ConversationPartners& conversation_partners() const { return conversation_partners_; }
  const chat::WhisperPartner* conversation_partner(const chat::PartnerKey& key) const;
  // The name the conversation with `key` is shown by: short, unless another
  // conversation or a friend draws the same; marked " (not a friend)"
  // unless the partner is on the friends list.
  std::string conversation_title(const chat::PartnerKey& key) const { return titles_.title(key); }
  // Whether that title ends with the mark (kNotAFriendMark).
  bool conversation_not_a_friend(const chat::PartnerKey& key) const { return titles_.not_a_friend(key); }
  // The marks that end that title, shown whole after the name: none,
  // kNotAFriendMark, or, for a conversation under a name from an earlier
  // connection that another has now, kEarlierNotAFriendMark.
  std::string_view conversation_marks(const chat::PartnerKey& key) const { return titles_.marks(key); }
  // Whether a whisper to the conversation with `key` can go to whom it is
  // with: not when all that is known of them is a full name no line came
  // under since the last connection, which may be another character's now.
  bool addressable(const chat::PartnerKey& key) const;
  // The conversations in the order of their whisper rows: by title, then
  // by key.
  std::vector<chat::PartnerKey> whisper_rows() const { return titles_.rows(); }
  // The conversation the panel shows; none while it shows its list.
  const std::optional<chat::PartnerKey>& open_conversation() const { return open_conversation_; }
  // The list of the last BlockedAccounts event, as the session sorted it.
  const std::vector<chat::BlockedAccount>& blocked_accounts() const { return blocked_accounts_; }
  // This session's public channel numbers, sorted once the last page came.
  const std::vector<std::uint32_t>& conference_ids() const { return conference_ids_; }
  const std::map<std::uint32_t, GroupName>& group_names() const { return group_names_; }
  const std::set<std::uint32_t>& own_groups() const { return own_groups_; }
  // The group ids of the last search, in the server's order.
  const std::vector<std::uint32_t>& group_search_results() const { return group_search_results_; }
  // Invitations in arrival order, oldest first.
  const std::vector<toast::GroupInvitation>& group_invitations() const { return group_invitations_; }
  const toast::GroupInvitation* invitation(std::uint64_t tag) const;
  std::uint64_t next_toast_tag() const { return next_toast_tag_; }

 private:
  SocialChanges apply_whisper(const chat::WhisperPartner& partner, ConversationLine line, bool panel_shown);
  // The writer of lines shown under her character's name has been placed
  // since: her conversations become one under who she is, answered so.
  SocialChanges apply_placement(const chat::WhisperPartner& partner, bool panel_shown);
  // The conversation under the name `key` from an earlier connection moves
  // out of the way of the one who writes under it now, to a key of its own
  // (PartnerKey::Toon::earlier), still whoever's it was.
  void retire(const chat::PartnerKey& key, SocialChanges& changes);
  SocialChanges apply_group_update(const chat::ChatEvent::GroupUpdate& update);
  // The person who wrote as `partner` (her key, and every identity of
  // hers), from what the line says of her.
  PersonIndex::Person person_of(const chat::WhisperPartner& partner) const;
  // The person the conversation `key` stands for, from the key alone.
  PersonIndex::Person person_of(const chat::PartnerKey& key) const;
  // Forgets what only the last connection said (see sign_in_starting).
  void forget_connection_facts();
  // Makes the conversations filed under any of `person`'s identities the
  // one under her key: lines in arrival order (the newest 500), unread
  // counts added up (none when `panel_shown` and one of them is open, as
  // the open one stays in view under her key), the partner of the newest
  // line. Returns her key.
  chat::PartnerKey gather(const PersonIndex::Person& person, bool panel_shown, SocialChanges& changes);

  std::vector<chat::ChatFriend> friends_;
  Conversations conversations_;
  UnreadWhispers unread_whispers_;
  ConversationPartners conversation_partners_;
  ConversationTitles titles_;
  PersonIndex people_;
  // The conversations under a full name that no line came under since the
  // last connection: whoever had the name then, whom this one's names and
  // presences say nothing of.
  std::set<chat::PartnerKey> stale_names_;
  // How many such conversations moved out of the way of a name's new
  // writer: each has a number of its own.
  std::uint32_t earlier_names_ = 0;
  // Numbers every line filed, so that merged conversations keep their order.
  std::uint64_t next_arrival_ = 0;
  std::optional<chat::PartnerKey> open_conversation_;
  // Whose session the friends and blocked accounts are, and whether the
  // sign-in under way went through the login page.
  std::optional<connection::SignedInAccount> account_;
  bool login_page_ = false;
  std::vector<chat::BlockedAccount> blocked_accounts_;
  std::vector<std::uint32_t> conference_ids_;
  std::map<std::uint32_t, GroupName> group_names_;
  std::set<std::uint32_t> own_groups_;
  std::vector<std::uint32_t> group_search_results_;
  std::vector<toast::GroupInvitation> group_invitations_;
  std::uint64_t next_toast_tag_ = 1;
};

}  // namespace app::desktop
