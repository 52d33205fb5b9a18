#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "chat/whisper_partner.hpp"

// What a change of the social model asks its views to redraw: the friends
// panel, a conversation, a badge, the Privacy page, the join list and the
// invitation cards. Each record says exactly what changed, nothing more.
namespace app::desktop::social_change {

// The friends list differs from the one before: the panel's rows, the
// online count and the friends button's badge.
struct FriendsChanged {
  friend bool operator==(const FriendsChanged&, const FriendsChanged&) = default;
};
// Lines of the conversation `key` were added (or the conversation began).
struct ConversationChanged {
  chat::PartnerKey key;
  friend bool operator==(const ConversationChanged&, const ConversationChanged&) = default;
};
// The conversation `from` is now `to`: with someone known only by a name
// an earlier connection gave, so that whoever writes under that name now
// starts a conversation of their own; or one of a person's, now in her
// conversation under `to` with her other lines. What views keep by the
// conversation (a line held in the message field) goes with it.
struct ConversationRekeyed {
  chat::PartnerKey from;
  chat::PartnerKey to;
  friend bool operator==(const ConversationRekeyed&, const ConversationRekeyed&) = default;
};
// The received lines of `key` not yet seen now number `unread`.
struct UnreadChanged {
  chat::PartnerKey key;
  std::uint64_t unread = 0;
  friend bool operator==(const UnreadChanged&, const UnreadChanged&) = default;
};
// The conversation the panel shows; none for its list.
struct OpenConversationChanged {
  std::optional<chat::PartnerKey> key;
  friend bool operator==(const OpenConversationChanged&, const OpenConversationChanged&) = default;
};
// The whisper history of the account is gone, every conversation with it,
// the open one too (the panel is closing; it opens on its list).
struct ConversationsCleared {
  friend bool operator==(const ConversationsCleared&, const ConversationsCleared&) = default;
};
// The blocked accounts were reported again.
struct BlockedChanged {
  friend bool operator==(const BlockedChanged&, const BlockedChanged&) = default;
};
// The public channel numbers grew by a page, or were forgotten.
struct ConferencesChanged {
  friend bool operator==(const ConferencesChanged&, const ConferencesChanged&) = default;
};
// The user belongs to more (or, forgotten, fewer) groups.
struct OwnGroupsChanged {
  friend bool operator==(const OwnGroupsChanged&, const OwnGroupsChanged&) = default;
};
// A group update named group `group_id` (the name may be empty).
struct GroupNamed {
  std::uint32_t group_id = 0;
  std::string name;
  friend bool operator==(const GroupNamed&, const GroupNamed&) = default;
};
// Every group name this account learnt is forgotten.
struct GroupNamesCleared {
  friend bool operator==(const GroupNamesCleared&, const GroupNamesCleared&) = default;
};
// The last group search answered anew (or was cleared).
struct SearchResultsChanged {
  friend bool operator==(const SearchResultsChanged&, const SearchResultsChanged&) = default;
};
// An invitation, by its tag, came, took its group's name or went.
struct InvitationAdded {
  std::uint64_t tag = 0;
  friend bool operator==(const InvitationAdded&, const InvitationAdded&) = default;
};
struct InvitationRenamed {
  std::uint64_t tag = 0;
  friend bool operator==(const InvitationRenamed&, const InvitationRenamed&) = default;
};
struct InvitationRemoved {
  std::uint64_t tag = 0;
  friend bool operator==(const InvitationRemoved&, const InvitationRemoved&) = default;
};
// Every invitation went unanswered with the account.
struct InvitationsCleared {
  friend bool operator==(const InvitationsCleared&, const InvitationsCleared&) = default;
};

}  // namespace app::desktop::social_change

namespace app::desktop {

using SocialChange =
    std::variant<social_change::FriendsChanged, social_change::ConversationChanged, social_change::ConversationRekeyed,
                 social_change::UnreadChanged, social_change::OpenConversationChanged,
                 social_change::ConversationsCleared, social_change::BlockedChanged, social_change::ConferencesChanged,
                 social_change::OwnGroupsChanged, social_change::GroupNamed, social_change::GroupNamesCleared,
                 social_change::SearchResultsChanged, social_change::InvitationAdded, social_change::InvitationRenamed,
                 social_change::InvitationRemoved, social_change::InvitationsCleared>;
// In the order the model made them; a view applies them in that order.
using SocialChanges = std::vector<SocialChange>;

// One line per record, for test failures and traces.
// Example: ConversationChanged{Account{5}} reads "conversation account 5".
std::string describe(const SocialChange& change);

}  // namespace app::desktop

namespace app::desktop::social_change {

// Found by argument lookup for every record kind, so a failed table prints
// records rather than bytes.
template <class Change>
  requires std::is_constructible_v<SocialChange, const Change&>
std::ostream& operator<<(std::ostream& out, const Change& change) {
  return out << describe(SocialChange(change));
}

}  // namespace app::desktop::social_change
