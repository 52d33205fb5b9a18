#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop/model/channel_tab.hpp"
#include "chat/chat_friend.hpp"
#include "chat/chat_user.hpp"
#include "chat/whisper_partner.hpp"

// The rules of the friends panel and the whisper conversations that need no
// view: keys, the friends' order, the list's layout, whom a conversation is
// with and how it reads. Pure; main thread like their callers. Where a reply
// goes is chat::reply_target.
namespace app::desktop {

// ---- Conversations ----

// One line of a whisper conversation.
struct ConversationLine {
  std::string time;  // local receive time, "h:mm a"
  std::string text;  // as received or sent
  bool outgoing = false;
  // A line the user wrote that never went out carries what the channel
  // said of it ("whisper to {} failed: {}"), shown under it.
  std::optional<std::string> failure = std::nullopt;
  // When the line came, among every line of the window: conversations that
  // turn out to be one person's merge in this order. Not part of what the
  // line says, so lines compare without it.
  std::uint64_t arrival = 0;
  friend bool operator==(const ConversationLine& a, const ConversationLine& b) {
    return a.time == b.time && a.text == b.text && a.outgoing == b.outgoing && a.failure == b.failure;
  }
};

// A conversation is keyed by whom it is with as the session knows them
// (their account, character or character's full name), never by a name
// another player could take: a namesake of a friend, or a character named
// like her battle tag, has a conversation of their own. The social model
// keeps one key per person (see PersonIndex).
// Lines per conversation, oldest first.
using Conversations = std::map<chat::PartnerKey, std::vector<ConversationLine>>;
// Received lines not yet seen, per conversation.
using UnreadWhispers = std::map<chat::PartnerKey, std::uint64_t>;
// Whom each conversation is with, as its last line (or the friend row that
// opened it) named them: its title, and where a reply goes.
using ConversationPartners = std::map<chat::PartnerKey, chat::WhisperPartner>;

// A conversation keeps its newest 500 lines.
inline constexpr std::size_t kConversationLines = 500;

// What a whisper that failed says, in its conversation and in the current
// tab: the name as the whisper went out, number and all, for it names whom
// the user meant.
// Example: "Alex#1234" and "not online" give "whisper to Alex#1234 failed:
// not online".
std::string whisper_failure_text(std::string_view name, std::string_view reason);

// Why a whisper to a character known only by a full name an earlier
// connection gave is not sent.
inline constexpr std::string_view kNameMayBeAnothers = "that name may be another character's now";

// A key as traces and test failures read it.
// Example: Account{5} reads "account 5"; Toon{{1, 0x5332, 1, "Ann"}} reads
// "toon 1/21298/1/Ann".
std::string describe_key(const chat::PartnerKey& key);

// A name without a trailing battle-tag number, case kept: the short label
// the list shows.
// Example: "Alex#1234" gives "Alex"; "Alex#12a", "#1234" and "Alex#" stay
// whole; "A#1#22" gives "A#1".
std::string short_label(std::string_view name);

// The name a conversation is shown by: the short label of `name`, or
// `name` whole when one of `others` (the names of the other conversations
// and of the other friends) has a short label drawn the same (see
// chat::drawn_form). ConversationTitles keeps these titles for every
// conversation as names come and go.
// Example: "Ann#1234" beside "Ann#5678" shows whole; "Bob#7" alone shows as
// "Bob"; "Artanis\u200B#5678" beside "Artanis\u2060#1" shows whole (each
// draws "Artanis\uFFFD"), beside "Artanis#1" as "Artanis\u200B".
std::string conversation_label(std::string_view name, std::span<const std::string> others);

// Files one whisper line under `key`; a 501st line pushes out the oldest.
// A received line counts as unread unless its conversation is the one on
// screen.
void file_whisper(Conversations& conversations, UnreadWhispers& unread,
                  const std::optional<chat::PartnerKey>& on_screen, const chat::PartnerKey& key, ConversationLine line);

// ---- The friends list ----

// The list is sorted on the display name with only A to Z lower-cased.
// Example: "Carl#x1" sorts as "carl#x1"; "Émile" keeps its bytes.
std::string friend_sort_key(std::string_view name);

// The friend rows: indices into the friends list, each sub-group sorted
// (stably, byte-wise) on the sort key. A friend with a conversation is left
// out: its whisper row stands for it.
struct FriendRows {
  std::vector<std::size_t> online;
  std::vector<std::size_t> offline;
  friend bool operator==(const FriendRows&, const FriendRows&) = default;
};
FriendRows friend_rows(const std::vector<chat::ChatFriend>& friends,
                       const std::vector<chat::PartnerKey>& conversation_keys);

// The friends online, all of them counted (whisper rows too).
std::size_t online_count(const std::vector<chat::ChatFriend>& friends);
// A count as a badge shows it: at most 99.
// Example: 120 gives "99"; 0 gives "0".
std::string badge_text(std::uint64_t count);
// The preview of a whisper row: the last line, after "You: " when it was
// sent; "No messages" without a line.
std::string whisper_preview(const std::vector<ConversationLine>& lines);

// ---- The list's layout ----

// The list's two collapsible groups.
inline constexpr int kWhispersGroup = 0;
inline constexpr int kFriendsGroup = 1;
// Heights of a group header, a sub-header and a row, and the gaps above.
inline constexpr double kGroupHeaderHeight = 26;
inline constexpr double kSubHeaderHeight = 22;
inline constexpr double kRowHeight = 52;

// Where one laid-out item goes, as the list stacks it from the top.
struct SocialSlot {
  double height = 0;
  double gap = 0;  // empty space above the item
  int group = kFriendsGroup;
  bool always_visible = false;  // group headers stay when their group folds
};

struct SocialLayout {
  double document_height = 0;
  // Each item's origin y (the document is not flipped); none when hidden.
  std::vector<std::optional<double>> origins;
  friend bool operator==(const SocialLayout&, const SocialLayout&) = default;
};

// Stacks the shown items from 4 points below the top, each below its gap;
// the document is 8 points taller than its items and never shorter than
// the visible height.
// Example: a header (26, gap 0) and a row (52, gap 8) in a 348-point view:
// document 348, origins 318 and 258.
SocialLayout layout_social_items(std::span<const SocialSlot> items, const std::array<bool, 2>& collapsed,
                                 double visible_height);

// The slots of a whole list: the Whispers header and one row per
// conversation when there are any, then the Friends header, then each
// non-empty sub-group's header and rows.
std::vector<SocialSlot> social_slots(std::size_t conversations, const FriendRows& rows);

// ---- Whom a conversation is with ----

// The friend a conversation is with: the first whose key is the
// conversation's.
const chat::ChatFriend* conversation_partner(const chat::PartnerKey& key, std::span<const chat::ChatFriend> friends);

// How a conversation's partner shows: a presence state and a portrait,
// each when known.
struct PartnerLook {
  std::optional<chat::PresenceState> presence_state;  // none: "Unknown"
  std::optional<chat::ImageTableEntry> avatar;
  friend bool operator==(const PartnerLook&, const PartnerLook&) = default;
};
// The friend the conversation is with, as her entry shows her; else the
// first member of the open tabs with the partner's presence, as the roster
// shows them; else what the session knew of that presence when the last
// line came; else nothing.
PartnerLook partner_look(const chat::PartnerKey& key, const chat::WhisperPartner* partner,
                         std::span<const ChannelTab> tabs, std::span<const chat::ChatFriend> friends);

// ---- How a conversation reads ----

// The words of a line split at Unicode white space, media links apart.
struct LineWords {
  std::string text;                // the other words, joined by single spaces
  std::vector<std::string> media;  // in word order
  friend bool operator==(const LineWords&, const LineWords&) = default;
};
LineWords split_line(std::string_view text);

// One row of a conversation's transcript, top to bottom.
struct ConversationRow {
  enum class Kind : std::uint8_t { Empty, RunHeader, Body, Media, Failure };
  Kind kind = Kind::Body;
  bool outgoing = false;
  // Empty: "No messages with {} yet."; RunHeader: "{side}   {time}"; Body:
  // the line's text; Media: the link; Failure: why the line above it never
  // went out. In an empty conversation's row and a run header, `text` is
  // the name alone (the partner's, or "You"), which a narrow row cuts, and
  // `before` and `after` are the words it stands between, shown whole (the
  // partner's mark is the first of `after`).
  std::string text;
  std::string before = {};
  std::string after = {};
  friend bool operator==(const ConversationRow&, const ConversationRow&) = default;
};
// Every direction change opens a run with its header (the side, "You" or
// the partner's `name` followed by its `mark`, and the time of its first
// line); each line then gives its body and its media rows, and a line that
// never went out its failure.
// Example: name "Alex", mark " (not a friend)" and no line give the row
// "No messages with " "Alex" " (not a friend) yet."; a received line at
// 1:01 PM opens its run with "Alex" " (not a friend)   1:01 PM".
std::vector<ConversationRow> conversation_rows(std::string_view name, std::string_view mark,
                                               const std::vector<ConversationLine>& lines);

}  // namespace app::desktop
