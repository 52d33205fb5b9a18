// The social state of a chat session without a connection: white space,
// blocked accounts, friends and their list, portrait keys and the
// catalogue, and what presence records do to members.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chat/portrait_catalog.hpp"
#include "chat/session/blocked_accounts.hpp"
#include "chat/session/friends.hpp"
#include "chat/session/presence_tracker.hpp"
#include "chat/session/whisper_names.hpp"
#include "chat/white_space.hpp"
#include "social_records.hpp"

namespace {

using chat::ChatFriend;
using chat::WhisperTarget;
using chat::session::FriendMap;
using chat::session::PresenceTracker;
using native::model::FriendAccount;
using native::model::FriendCharacter;
using native::model::FriendEntry;
using native::model::FriendOperation;
using native::model::FriendUpdate;
using native::model::IncomingKind;
using native::model::make_incoming;
using native::model::ProfileAddress;
using native::model::ToonFullName;
using native::model::ToonHandle;

constexpr chat::PresenceState kAvailable = chat::PresenceState::Available, kAway = chat::PresenceState::Away,
                              kInGame = chat::PresenceState::InGame, kOffline = chat::PresenceState::Offline;

TEST(WhiteSpace, TrimsAndCutsAtUnicodeWhiteSpace) {
  struct Case {
    std::string_view text, trimmed, first;
  };
  // White space inside the text is kept by the trim and ends the first word: U+2003 stays between
  // "Ann" and "Lee" in the second case, yet only "Ann" is the first word. Text of nothing but
  // white space gives two empty results.
  const Case cases[] = {
      {"  Ann Lee ", "Ann Lee", "Ann"},
      {"\u3000\u00A0Ann\u2003Lee\u0085\n", "Ann\u2003Lee", "Ann"},
      {" \t\u2028 ", "", ""},
      {"Ann", "Ann", "Ann"},
      {"\u200BAnn", "\u200BAnn", "\u200BAnn"},             // zero width space is not White_Space
      {"\xE3\x80 x \xE3", "\xE3\x80 x \xE3", "\xE3\x80"},  // broken sequences are not white space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chat::trim_white_space(c.text), c.trimmed) << c.text;
    // The first word is taken from the trimmed text, so these cases say nothing about how
    // first_word treats leading white space.
    EXPECT_EQ(chat::first_word(chat::trim_white_space(c.text)), c.first) << c.text;
  }
}

// Only the last "#" counts, and only when digits alone follow it and something stands before it.
// "A#1#2" therefore loses just "#2", while "#123", "Name#" and "Name#12a" stay whole.
TEST(WhisperNames, DiscriminatorCut) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Name#123", "Name"},     {"A#1#2", "A#1"}, {"#123", "#123"}, {"Name#", "Name#"},
      {"Name#12a", "Name#12a"}, {"Name", "Name"}, {"N#0", "N"},     {"", ""},
  };
  for (const auto& [name, cut] : cases) EXPECT_EQ(chat::split_discriminator(name), cut) << name;
}

// A typed name matches a whole name, the name without its discriminator, or its first word, after
// the stored name is trimmed. A mere beginning does not match: neither "bo" nor "Bob#12" finds
// "Bob#1234".
TEST(WhisperNames, TypedNamesMatchFriends) {
  struct Case {
    std::optional<std::string> display, full;
    std::string_view typed;
    bool match;
  };
  // The last two cases differ in what is stored. An entry with no name at all matches nothing, not
  // even empty text, while a name of blanks is trimmed to empty and so equals it.
  const Case cases[] = {
      {"Bob#1234", {}, "bob", true},
      {"Bob#1234", {}, "BOB#1234", true},
      {" Bob#1234 ", {}, "Bob", true},
      {"Bob Builder", {}, "bob", true},
      {"Bob#1234", {}, "bo", false},
      {"Bob#1234", {}, "Bob#12", false},
      {{}, "Ann Lee", "ANN", true},
      {{}, "Ann Lee", "ann lee", true},
      {"Zed", "Ann Lee", "ann", true},  // the full name is tried after the display name
      {"Émile", {}, "émile", false},
      {"Émile", {}, "ÉMILE", true},  // ASCII letters only
      {{}, {}, "", false},
      {"   ", {}, "", true},
  };
  for (const auto& c : cases) {
    native::model::FriendEntry entry;
    entry.display_name = c.display;
    entry.full_name = c.full;
    EXPECT_EQ(chat::session::names_match(entry, c.typed), c.match)
        << c.display.value_or("-") << " / " << c.full.value_or("-") << " / " << c.typed;
  }
}

TEST(BlockedAccounts, NamesAndOrder) {
  chat::session::BlockMap blocked;
  chat::session::merge_account_blocks(blocked, {{{3, "zed", std::nullopt, 0},
                                                 {2, "Alpha", "Al Pha", 1},
                                                 {1, "alpha", std::nullopt, 0},
                                                 {42, std::nullopt, std::nullopt, 0},
                                                 {7, std::nullopt, "Full Name", 0},
                                                 {9, "", "Nine", 0}},
                                                true});
  // A later page replaces an entry and adds; an empty one changes nothing.
  chat::session::merge_account_blocks(blocked, {{{3, "Zed", std::nullopt, 2}}, std::nullopt});
  chat::session::merge_account_blocks(blocked, {});
  // The display name is used even when it is empty, so account 9 has "" and not "Nine". Without
  // one the full name stands in, and without either the account number does. Order ignores case,
  // and equal names go by id: "alpha" of account 1 precedes "Alpha" of account 2.
  const std::vector<chat::BlockedAccount> expected = {
      {"", "Nine", 9},        {"Account #42", std::nullopt, 42}, {"alpha", std::nullopt, 1},
      {"Alpha", "Al Pha", 2}, {"Full Name", "Full Name", 7},     {"Zed", std::nullopt, 3},
  };
  EXPECT_EQ(chat::session::block_snapshot(blocked), expected);
}

// Names left as nullopt count as absent from the update, which is how the merge tests write a
// change that touches only some fields.
FriendEntry account_friend(std::uint32_t id, std::optional<std::string> display,
                           std::optional<std::string> full = std::nullopt) {
  FriendEntry entry;
  entry.identity = FriendAccount{id};
  entry.display_name = std::move(display);
  entry.full_name = std::move(full);
  return entry;
}

FriendEntry character_friend(FriendCharacter character, std::optional<std::string> display) {
  FriendEntry entry;
  entry.identity = character;
  entry.display_name = std::move(display);
  return entry;
}

// Sends the field set before each update, so a test needs no set-up of its own. Tests call this
// several times on one tracker and expect the earlier presences to be kept, so a repeated field
// set must not clear them.
void observe_presence(PresenceTracker& tracker, const peers::PresenceFacts& facts) {
  tracker.observe(make_incoming<IncomingKind::PresenceFields>(peers::presence_field_set()));
  tracker.observe(make_incoming<IncomingKind::PresenceUpdate>(peers::presence_update_of(facts)));
}

TEST(Friends, UpdatesMergeFieldByField) {
  FriendMap friends;
  FriendEntry full = account_friend(5, "Artanis#1", "Ar Tanis");
  full.note = "templar";
  full.profile = ProfileAddress{1, 55};
  chat::session::apply_friend_updates(friends, {{FriendOperation::Add, full}});

  FriendEntry note_only = account_friend(5, std::nullopt);
  note_only.note = "hierarch";
  // Three changes that must not destroy anything: an Add for a known account that names no fields,
  // a Modify that carries only the note, and a Remove for an account not in the map.
  chat::session::apply_friend_updates(friends, {{FriendOperation::Add, account_friend(5, std::nullopt)},
                                                {FriendOperation::Modify, note_only},
                                                {FriendOperation::Remove, account_friend(99, std::nullopt)}});
  ASSERT_EQ(friends.size(), 1u);
  // Starts from the first entry and alters only the note, so the comparison also covers both names
  // and the profile.
  FriendEntry expected = full;
  expected.note = "hierarch";
  EXPECT_EQ(friends.begin()->second, expected) << "absent fields keep what was stored";

  // The identity alone picks the entry to remove; the other fields of the change may be absent.
  chat::session::apply_friend_updates(friends, {{FriendOperation::Remove, account_friend(5, std::nullopt)}});
  EXPECT_TRUE(friends.empty());
}

TEST(Friends, ToonsOfStarCraftAccountsOnly) {
  FriendMap friends;
  // Its id, 4242, is used again as the account number of the last toon below. A lookup by number
  // alone would give that toon to this character; the two kinds of identity must stay apart.
  const FriendCharacter fenix{0x5332, 1, 1, 4242};
  chat::session::apply_friend_updates(friends, {{FriendOperation::Add, account_friend(5, "Artanis")},
                                                {FriendOperation::Add, character_friend(fenix, "Fenix")}});
  const ToonFullName artanis{1, 0x5332, 1, "Artanis"};
  chat::session::apply_friend_toons(
      friends, {{{5, 0x5332, ProfileAddress{1, 55}, artanis},
                 {5, 0x5733, ProfileAddress{9, 9}, {1, 0x5733, 1, "Other"}},      // another program
                 {4242, 0x5332, ProfileAddress{2, 2}, {1, 0x5332, 1, "Fenix"}}},  // not an account key
                true});
  // The entry of the other program comes later in the page and names the same account 5, so
  // without the check on the program "Other" and its profile would have replaced these values.
  EXPECT_EQ(friends.at(FriendAccount{5}).toon_name, artanis);
  EXPECT_EQ(friends.at(FriendAccount{5}).profile, (ProfileAddress{1, 55}));
  EXPECT_EQ(friends.at(fenix).toon_name, std::nullopt);

  // A later entry without a profile still replaces the toon name.
  const ToonFullName other{2, 0x5332, 1, "Tassadar"};
  // The profile is absent here, so the one stored before stays while the toon name changes.
  chat::session::apply_friend_toons(friends, {{{5, 0x5332, std::nullopt, other}}, true});
  EXPECT_EQ(friends.at(FriendAccount{5}).toon_name, other);
  EXPECT_EQ(friends.at(FriendAccount{5}).profile, (ProfileAddress{1, 55}));
}

TEST(Friends, ListNamesTargetsAndOrder) {
  FriendMap friends;
  // Region 300 comes out as region 1 in the expected handle. It is replaced, not cut to its low
  // byte, which would give 44.
  const FriendCharacter far{0x5332, 300, 1, 5};  // a region past one byte
  FriendEntry with_toon = account_friend(6, "carol");
  with_toon.toon_name = ToonFullName{1, 0x5332, 1, "Carol"};
  // Two of the six do not reach the list. Account 4 has no name, and account 1 has a display name
  // of blanks, which is used and trimmed to nothing without falling back to "Blank". Account 2 has
  // no display name, so its full name serves: trimmed as the name, untouched as the full name.
  chat::session::apply_friend_updates(friends, {{FriendOperation::Add, account_friend(1, "   ", "Blank")},
                                                {FriendOperation::Add, account_friend(2, std::nullopt, " Ann ")},
                                                {FriendOperation::Add, account_friend(3, "Bob")},
                                                {FriendOperation::Add, account_friend(4, std::nullopt)},
                                                {FriendOperation::Add, with_toon},
                                                {FriendOperation::Add, character_friend(far, "alice")}});
  // Nothing has been observed, so everyone is offline and no target can be a presence. That shows
  // the other targets: a character is reached by handle, an account by its toon name if it has
  // one, and otherwise by its account id.
  const PresenceTracker tracker;
  // Each keeps whom a conversation with her is keyed by: her account, or
  // her character.
  const std::vector<ChatFriend> expected = {
      {"alice", std::nullopt, std::nullopt, WhisperTarget::ToonHandle{{1, 0x5332, 1, 5}}, std::nullopt, kOffline,
       chat::PartnerKey::Character{{1, 0x5332, 1, 5}}},
      {"Ann", " Ann ", std::nullopt, WhisperTarget::Account{2}, std::nullopt, kOffline, chat::PartnerKey::Account{2}},
      {"Bob", std::nullopt, std::nullopt, WhisperTarget::Account{3}, std::nullopt, kOffline,
       chat::PartnerKey::Account{3}},
      {"carol",
       std::nullopt,
       std::nullopt,
       WhisperTarget::ToonName{{1, 0x5332, 1, "Carol"}},
       std::nullopt,
       kOffline,
       chat::PartnerKey::Account{6},
       {chat::PartnerKey::Toon{{1, 0x5332, 1, "Carol"}}}},
  };
  // Order ignores case, so "alice" precedes "Ann"; by plain bytes both capitalised names would
  // come first.
  EXPECT_EQ(chat::session::friend_snapshot(friends, tracker), expected);
}

TEST(Friends, PresenceByToonAccountOrProfile) {
  FriendMap friends;
  const FriendCharacter far{0x5332, 300, 1, 5};
  // The presence observed for this friend names neither an account nor a toon, so the stored
  // profile is the only link between the two.
  FriendEntry by_profile = account_friend(8, "Zeratul");
  by_profile.profile = ProfileAddress{3, 33};
  chat::session::apply_friend_updates(friends, {{FriendOperation::Add, character_friend(far, "Alarak")},
                                                {FriendOperation::Add, account_friend(7, "Vorazun")},
                                                {FriendOperation::Add, by_profile}});
  PresenceTracker tracker;
  // The toon says region 1 while the friend says 300. They meet only because the friend's handle
  // goes through the same replacement as in the list of targets.
  observe_presence(tracker, {.local = 21, .toon = ToonHandle{1, 0x5332, 1, 5}, .in_game = true});
  observe_presence(tracker, {.local = 22, .account = 7, .away = true});
  observe_presence(tracker, {.local = 23, .profile = ProfileAddress{3, 33}});
  const auto list = chat::session::friend_snapshot(friends, tracker);
  ASSERT_EQ(list.size(), 3u);
  // Once a presence is known it becomes the target, in place of the handle, the account or the
  // toon name.
  EXPECT_EQ(list[0].target, WhisperTarget(WhisperTarget::Presence{21})) << "region 300 looked up as 1";
  EXPECT_EQ(list[0].presence_state, kInGame);
  EXPECT_EQ(list[1].target, WhisperTarget(WhisperTarget::Presence{22}));
  EXPECT_EQ(list[1].presence_state, kAway);
  EXPECT_EQ(list[2].target, WhisperTarget(WhisperTarget::Presence{23}));
  // This update says neither away nor in game, which counts as available.
  EXPECT_EQ(list[2].presence_state, kAvailable);
}

// Whoever a friend is known as besides her key is told with her entry: a
// character's account by its presence, an account's character by its toon
// page and by its presence.
TEST(Friends, AliasesNameEveryIdentityKnown) {
  FriendMap friends;
  const FriendCharacter juniper{0x5332, 1, 1, 3001};
  FriendEntry nova = account_friend(8, "Nova#3");
  nova.toon_name = ToonFullName{1, 0x5332, 1, "Nova"};
  chat::session::apply_friend_updates(friends, {{FriendOperation::Add, character_friend(juniper, "Juniper#4")},
                                                {FriendOperation::Add, nova},
                                                {FriendOperation::Add, account_friend(9, "Zagara")}});
  PresenceTracker tracker;
  // The friend is known only by character. This presence names both that character and account 77,
  // which is how the account becomes an alias.
  observe_presence(tracker, {.local = 41, .account = 77, .toon = ToonHandle{1, 0x5332, 1, 3001}});
  // This presence repeats account 8, which is already Nova's key, and adds character 8008; only
  // the character is news.
  observe_presence(tracker, {.local = 42, .account = 8, .toon = ToonHandle{1, 0x5332, 1, 8008}});
  const auto list = chat::session::friend_snapshot(friends, tracker);
  ASSERT_EQ(list.size(), 3u);
  using Keys = std::vector<chat::PartnerKey>;
  // The list keeps the discriminator in the name, though visible names and typed matches leave it
  // out.
  EXPECT_EQ(list[0].name, "Juniper#4");
  EXPECT_EQ(list[0].aliases, Keys{chat::PartnerKey::Account{77}});
  EXPECT_EQ(list[1].name, "Nova#3");
  // The character from the presence comes before the toon from the stored toon name, and the
  // comparison depends on that order. The friend's own account is not repeated, since it is
  // already the key.
  EXPECT_EQ(list[1].aliases,
            (Keys{chat::PartnerKey::Character{{1, 0x5332, 1, 8008}}, chat::PartnerKey::Toon{{1, 0x5332, 1, "Nova"}}}));
  EXPECT_EQ(list[2].aliases, Keys{}) << "nothing known of her but her account";
}

TEST(Friends, EqualNamesMergeIntoTheFirst) {
  struct Case {
    const char* name;
    bool second_online;
    chat::PresenceState state;
    WhisperTarget target;
  };
  const FriendCharacter second{0x5332, 1, 1, 9};
  const Case cases[] = {
      {"the second is in game", true, kInGame, WhisperTarget::Presence{31}},
      {"neither is known", false, kOffline, WhisperTarget::Account{1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FriendMap friends;
    // "bob#1" and "Bob#1" differ only in case and so count as one name. The character is added
    // first on purpose: which entry survives follows from the map's order, not from the order of
    // arrival.
    chat::session::apply_friend_updates(friends, {{FriendOperation::Add, character_friend(second, "bob#1")},
                                                  {FriendOperation::Add, account_friend(1, "Bob#1", "Robert")}});
    PresenceTracker tracker;
    if (c.second_online) {
      // Only the second friend's character is seen online. The merged entry must take over its
      // state and target, or an online friend would be shown as offline.
      observe_presence(tracker, {.local = 31, .toon = ToonHandle{1, 0x5332, 1, 9}, .in_game = true});
    }
    const auto list = chat::session::friend_snapshot(friends, tracker);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Bob#1") << "the account friend comes first in map order";
    EXPECT_EQ(list[0].full_name, "Robert");
    EXPECT_EQ(list[0].presence_state, c.state);
    // With someone online the target is presence 31, which belongs to the second friend; with
    // nobody online the first friend's account stays.
    EXPECT_EQ(list[0].target, c.target);
    // The key stays the first friend's even when state and target come from the second, so going
    // online does not move the conversation to another key.
    EXPECT_EQ(list[0].key, chat::PartnerKey(chat::PartnerKey::Account{1}));
    // The second friend's conversation is the entry's too.
    EXPECT_EQ(list[0].aliases, (std::vector<chat::PartnerKey>{chat::PartnerKey::Character{{1, 0x5332, 1, 9}}}));
  }
}

TEST(PortraitKey, BytesAfterTheMarker) {
  const std::vector<std::uint8_t> marker = {0x06, 0x14, 0xF0, 0x50, 0x4F, 0x52, 0x54, 0x01};
  // Builds head, marker and tail in that order. Nested calls put one marker directly behind
  // another.
  auto after = [&](std::vector<std::uint8_t> tail, std::vector<std::uint8_t> head = {}) {
    head.insert(head.end(), marker.begin(), marker.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    std::optional<std::uint32_t> key;
  };
  // The stored value is twice the key, with the low bit dropped: 2^33 - 1 gives 0xFFFFFFFF, and
  // 2^33 would give 2^32, one past what fits, so there is no key. A value that breaks off, as
  // after a lone C0, gives none either. With two markers the search stops at the first, where the
  // second marker's own bytes are no value, and does not go on to the B5 that would have given 2.
  const Case cases[] = {
      {"marker only", marker, std::nullopt},
      {"zero", after({0x00}), 0},
      {"B3", after({0xB3}), 1},
      {"C0 10", after({0xC0, 0x10}), 8},
      {"C0 at the end", after({0xC0}), std::nullopt},
      {"AF", after({0xAF, 0x00}), std::nullopt},
      {"after other bytes", after({0xB5}, {0x06, 0x14, 0x00}), 2},
      {"first marker wins", after(after({0xB5}), {}), std::nullopt},
      {"2^33 - 1", after({0xF1, 0xFF, 0xFF, 0xFF, 0xFF}), 0xFFFFFFFF},
      {"2^33", after({0xF2, 0x00, 0x00, 0x00, 0x00}), std::nullopt},
      {"short", {0x06, 0x14, 0xF0}, std::nullopt},
      {"helper block", peers::portrait_block(0x78d9b94a), 0x78d9b94a},
  };
  // The data in "after other bytes" begins with the marker's first two bytes and then departs from
  // it, so a search that gives up at a false start would miss the real one.
  for (const auto& c : cases) EXPECT_EQ(chat::session::portrait_key(c.data), c.key) << c.name;
}

TEST(PortraitCatalog, ExactKeysOnly) {
  using chat::ImageTableEntry;
  EXPECT_EQ(chat::portrait_catalog::lookup(0x78d9b94a), (ImageTableEntry{6, 34}));
  EXPECT_EQ(chat::portrait_catalog::lookup(0x000dd08f), (ImageTableEntry{5, 8}));
  EXPECT_EQ(chat::portrait_catalog::lookup(0xffa2099c), (ImageTableEntry{10, 28}));
  // Different keys may share one image, so an image cannot be turned back into a single key.
  EXPECT_EQ(chat::portrait_catalog::lookup(0x09f1c26b), chat::portrait_catalog::lookup(0xd31e5d84));
  // One more than a key that is present: the lookup must not settle for the nearest entry.
  EXPECT_EQ(chat::portrait_catalog::lookup(0x78d9b94b), std::nullopt);
  EXPECT_EQ(chat::portrait_catalog::lookup(0), std::nullopt);
  EXPECT_EQ(chat::portrait_catalog::lookup(0xffffffff), std::nullopt);
}

// The member pages that listed what `joined` holds, as the tracker sees them
// before the session applies them.
void observe_members(PresenceTracker& tracker, const std::map<std::uint8_t, chat::session::JoinedChannel>& joined) {
  for (const auto& [slot, channel] : joined) {
    native::model::ChatMembership page;
    page.channel_index = slot;
    page.end_of_initial = true;
    for (const auto& [handle, member] : channel.members) {
      native::model::MembershipChange change;
      change.member_handle = handle;
      // The page carries the presence id beside the handle, so the tracker is told which presence
      // each member has. A member without one is still listed, with the id absent.
      change.presence_id = member.presence_id;
      change.display_name = member.display_name;
      page.changes.push_back(change);
    }
    tracker.observe(make_incoming<IncomingKind::ChatMembership>(page));
  }
}

TEST(PresenceTracker, MembersFollowTheirPresence) {
  std::map<std::uint8_t, chat::session::JoinedChannel> joined;
  // The same two handles stand in two channels whose slots are not adjacent, so one presence must
  // reach both, and the slots returned must be the map's keys and not positions. Member 101 has no
  // presence and gives a refresh nothing to change.
  for (std::uint8_t slot : {0, 2}) {
    joined[slot].members[100].presence_id = 7;
    joined[slot].members[101].display_name = "no presence";
  }
  PresenceTracker tracker;
  observe_members(tracker, joined);
  // A field set describes updates and tells nothing about anyone, so the result is false and no
  // channel changes.
  EXPECT_EQ(tracker.observe(make_incoming<IncomingKind::PresenceFields>(peers::presence_field_set())), false);
  EXPECT_TRUE(tracker.refresh_members(joined).empty()) << "nothing known yet";

  const bool with_account = tracker.observe(make_incoming<IncomingKind::PresenceUpdate>(
      peers::presence_update_of({.local = 7, .account = 5, .clan_tag = "XEL", .away = true})));
  EXPECT_TRUE(with_account);
  // Returns the slots in which some member changed, in ascending order. Applying the state is a
  // step of its own: observe only records it, and the members change here.
  EXPECT_EQ(tracker.refresh_members(joined), (std::vector<std::uint8_t>{0, 2}));
  // Held through the later refreshes, so the checks below see what each one wrote. The test
  // inserts no member after this point, which matters because a growing table may move its
  // members.
  const auto& member = joined[2].members[100];
  EXPECT_EQ(member.clan_tag, "XEL");
  EXPECT_EQ(member.presence_state, kAway);
  EXPECT_TRUE(tracker.refresh_members(joined).empty()) << "the same state again changes nothing";

  // The server names a new local id for the same presence, still account 5's.
  EXPECT_TRUE(tracker.observe(make_incoming<IncomingKind::PresenceUpdate>(
      peers::presence_update_of({.local = 70, .master = 7, .avatar = native::model::ImageTableEntry{4, 5}}))));
  // The members still hold id 7 when this update arrives. The refresh has to find them under the
  // old id and then give them 70, or later updates for 70 would reach nobody.
  EXPECT_EQ(tracker.refresh_members(joined), (std::vector<std::uint8_t>{0, 2}));
  EXPECT_EQ(member.presence_id, 70u);
  EXPECT_EQ(member.avatar, (chat::ImageTableEntry{4, 5}));
  EXPECT_EQ(member.presence_state, kAvailable) << "no longer away";
  EXPECT_EQ(member.clan_tag, "XEL") << "fields an update does not name stay";

  // An update the directory refuses is ignored.
  EXPECT_FALSE(tracker.observe(make_incoming<IncomingKind::PresenceUpdate>(peers::presence_update_of({}))));
  // A refused update must leave no half-recorded change behind for the next refresh to report.
  EXPECT_TRUE(tracker.refresh_members(joined).empty());
}

TEST(PresenceTracker, CollectsProfilesAndFriendAccounts) {
  std::map<std::uint8_t, chat::session::JoinedChannel> joined;
  joined[0].members[100].presence_id = 7;
  joined[0].members[101].presence_id = 8;
  PresenceTracker tracker;
  observe_members(tracker, joined);
  observe_presence(tracker, {.local = 7, .profile = ProfileAddress{1, 70}});
  // This presence brings an avatar along with its profile, unlike the one before it, so the
  // profile {1, 80} is not worth asking for.
  observe_presence(tracker,
                   {.local = 8, .profile = ProfileAddress{1, 80}, .avatar = native::model::ImageTableEntry{1, 1}});
  FriendMap friends;
  FriendEntry known = account_friend(5, "Artanis");
  known.profile = ProfileAddress{1, 70};  // the same profile as member 100
  // Has a toon name but no profile, so it adds nothing to the profile queue.
  FriendEntry with_toon = account_friend(6, "Fenix");
  with_toon.toon_name = ToonFullName{1, 0x5332, 1, "Fenix"};
  const std::vector<FriendUpdate> updates = {{FriendOperation::Add, known},
                                             {FriendOperation::Add, with_toon},
                                             {FriendOperation::Add, character_friend({0x5332, 1, 1, 2}, "Tal")}};
  // The tracker sees the page before the updates reach the friend map, in the same order as for
  // member pages.
  tracker.observe(make_incoming<IncomingKind::Friends>(native::model::FriendsPage{updates, true}));
  chat::session::apply_friend_updates(friends, updates);
  // Writes the observed avatar to member 101 before requests are collected; the collecting calls
  // below are given these same channels.
  tracker.refresh_members(joined);
  tracker.collect_requests(joined, friends);
  // The second call sees unchanged channels and friends and must not queue anything again.
  tracker.collect_requests(joined, friends);
  // Member 100 and the friend with account 5 lead to the same address, {1, 70}, so two sources
  // over two calls still leave a single entry.
  EXPECT_EQ(tracker.profile_queue(), (std::deque<ProfileAddress>{{1, 70}}))
      << "a member with a portrait of its own is not read; a profile is queued once";
}

}  // namespace
