/*
 * Pins the rules behind the social panel with literal inputs and expected results: how names are
 * shortened and drawn, how whispers are filed and counted, how the friends list is sorted and laid
 * out, whom a reply goes to and how a line breaks into rows. A conversation is identified by its
 * chat::PartnerKey, while names serve for display. The list is built in stages: friend_rows sorts
 * friends into two index lists, social_slots turns such lists into heights and gaps, and
 * layout_social_items turns the slots into positions. The tests share no state, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/desktop/model/social_rules.hpp"
#include "chat/player_names.hpp"
#include "chat/reply_target.hpp"
#include "chat_samples.hpp"
#include "friends_fixture.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;
using chat::WhisperTarget;
using friends_test::key_of;
using friends_test::pal;
using friends_test::partner_of;

TEST(Conversations, ShortAndShownLabels) {
  // A label loses its last '#' and what follows only when that is one or more digits and something
  // stands before it. So "A#1#22" loses just "#22", "Alex#12a" and "Alex#" stay whole, and "#1234"
  // is not cut down to nothing. Blanks and letter case are left as they are.
  const std::pair<const char*, const char*> cases[] = {
      {"Alex#1234", "Alex"}, {"Alex#12a", "Alex#12a"}, {"#1234", "#1234"}, {"Alex#", "Alex#"},
      {"A#1#22", "A#1"},     {"alex", "alex"},         {" Bo #7", " Bo "}, {"", ""},
  };
  for (const auto& [label, key] : cases) EXPECT_EQ(short_label(label), key) << label;

  // A conversation shows its short label unless another conversation or a
  // friend would show the same.
  const std::vector<std::string> names = {"Ann#1234", "Ann#5678", "Bob#7", "ann#9", "Cy", "Cy#2"};
  // The list holds the label being asked about, so finding itself there must not count as a clash.
  // Here "Ann" is also what "Ann#5678" shortens to, so both keep their numbers.
  EXPECT_EQ(conversation_label("Ann#1234", names), "Ann#1234");
  EXPECT_EQ(conversation_label("Ann#5678", names), "Ann#5678");
  EXPECT_EQ(conversation_label("Bob#7", names), "Bob");
  EXPECT_EQ(conversation_label("ann#9", names), "ann") << "case tells them apart";
  EXPECT_EQ(conversation_label("Cy", names), "Cy") << "a name without a number has nothing more to show";
  EXPECT_EQ(conversation_label("Cy#2", names), "Cy#2");

  // Labels are compared as they are drawn: a character that draws nothing
  // shows (as U+FFFD), which tells a label apart from one without it, not
  // from one with another such character; a letter of another script is
  // a letter of its own; an accent typed apart is the accented letter.
  struct Drawn {
    const char* name;
    const char* shown;
  };
  // The three short forms to clash with: the plain name, the name with one undrawn character at
  // its end, and one with a precomposed accented letter.
  const std::vector<std::string> friend_names = {"Artanis#1", "Artanis\u2060#2", "Fen\u00ECx#2"};
  const Drawn drawn[] = {
      {"Artanis\u200B#5678", "Artanis\u200B#5678"},
      {"Artanis\uFEFF#7", "Artanis\uFEFF#7"},
      {"\u00ADArtanis#5678", "\u00ADArtanis"},
      {"Artanis#77", "Artanis#77"},
      {"\u0410rtanis#7", "\u0410rtanis"},
      {"Artan\u0131s#7", "Artan\u0131s"},
      {"Artan\u00EDs#7", "Artan\u00EDs"},
      // The same text spelt otherwise draws the same.
      {"Feni\u0300x#7", "Feni\u0300x#7"},
  };
  // The drawn form is used only to compare; the label returned keeps its own characters. "Artanis"
  // followed by U+200B draws like the friend's name ending in U+2060, so it needs its number. With
  // U+00AD in front the mark stands at the other end, nothing clashes, and the short label comes
  // back with U+00AD still in it.
  for (const Drawn& c : drawn) EXPECT_EQ(conversation_label(c.name, friend_names), c.shown) << c.name;
}

TEST(Conversations, NamesShowWhatDrawsNothing) {
  struct Case {
    const char* name;
    const char* shown;  // drawn
  };
  // Replacement goes character by character, not by run: U+2060 U+2061 before the x become two
  // U+FFFD. The number is not cut off here, as "#1" in the second case shows.
  const Case cases[] = {
      {"Artanis\u200B", "Artanis\uFFFD"},
      {"A\u00ADnn#1", "A\uFFFDnn#1"},
      {"\u2060\u2061x\u2064", "\uFFFD\uFFFDx\uFFFD"},
      {"\uFEFFBo", "\uFFFDBo"},
      {"\u180EKa", "\uFFFDKa"},
      {"Zee\uFE0F", "Zee\uFFFD"},
      {"x\U000E0020y", "x\uFFFDy"},
      // Other format characters draw nothing either, save the number signs
      // that stand before digits.
      {"\U00013000\U00013430\U00013001", "\U00013000\uFFFD\U00013001"},
      {"\u0600\u0661", "\u0600\u0661"},
      {"Émile 名前", "Émile 名前"},
      // Blanks other than the plain space show too; a tab is drawn as a
      // space.
      {"Artanis\u2800", "Artanis\uFFFD"},
      {"Art\u00A0anis", "Art\uFFFDanis"},
      {"\u3000Artanis\u2003", "\uFFFDArtanis\uFFFD"},
      {" Ann  Lee\t", " Ann  Lee\t"},
      // Bytes that are not UTF-8 are kept as they are.
      {"bad\xC3", "bad\xC3"},
      {"Ann\xA0\xC0\xA0", "Ann\xA0\xC0\xA0"},
  };
  // In the last two cases a lone A0 byte is not U+00A0, which UTF-8 writes as C2 A0, and C0 A0 is
  // an overlong form of the space. Neither decodes, so neither is treated as a blank.
  for (const Case& c : cases) EXPECT_EQ(chat::shown_name(c.name), c.shown) << c.name;
}

TEST(Conversations, FilingKeepsFiveHundredLinesAndCountsOnlyUnseenReceivedLines) {
  Conversations conversations;
  UnreadWhispers unread;
  // The third argument of file_whisper is the conversation on screen; an empty optional means that
  // none is, so received lines count as unread.
  const std::optional<chat::PartnerKey> none;
  const chat::PartnerKey alex = key_of("Alex#1234"), other = key_of("Alex#5678"), bo = key_of("Bo"), cy = key_of("Cy");
  file_whisper(conversations, unread, none, alex, {"1:00 PM", "hi", false});
  file_whisper(conversations, unread, none, other, {"1:01 PM", "other Alex", false});
  EXPECT_EQ(conversations.size(), 2u) << "two people, two conversations";
  EXPECT_EQ(unread[alex], 1u);
  EXPECT_EQ(unread[other], 1u);
  file_whisper(conversations, unread, none, alex, {"1:02 PM", "mine", true});
  EXPECT_EQ(unread[alex], 1u) << "a sent line is never unread";
  // Filing into the conversation on screen adds nothing to its count, but does not clear it
  // either: the one unread line from before is still counted.
  file_whisper(conversations, unread, alex, alex, {"1:03 PM", "seen", false});
  EXPECT_EQ(unread[alex], 1u) << "nor is a line into the conversation on screen";
  // What matters is which conversation is on screen, not that one is: with another partner's open,
  // this line still counts.
  file_whisper(conversations, unread, alex, bo, {"1:04 PM", "elsewhere", false});
  EXPECT_EQ(unread[bo], 1u);

  // 501 lines, numbered 0 to 500, go in one more than fits. The oldest is dropped, leaving "1" at
  // the front and "500" at the back.
  for (int i = 0; i < 501; ++i) file_whisper(conversations, unread, none, cy, {"2:00 PM", std::to_string(i), false});
  ASSERT_EQ(conversations[cy].size(), kConversationLines);
  EXPECT_EQ(conversations[cy].front().text, "1");
  EXPECT_EQ(conversations[cy].back().text, "500");
}

TEST(FriendsList, SortSplitAndWhisperRows) {
  const std::vector<chat::ChatFriend> friends = {
      pal("bob#22", chat::PresenceState::Available), pal("Alice#1234", chat::PresenceState::Away),
      pal("alice", chat::PresenceState::InGame),     pal("Carl#x1", chat::PresenceState::Busy),
      pal("Zoe", chat::PresenceState::Offline),      pal("adam", chat::PresenceState::Unknown),
      pal("_x", chat::PresenceState::Offline),       pal("\xC3\x89mile", chat::PresenceState::Offline),
      pal("zed", chat::PresenceState::Offline),      pal("Ann#1234", chat::PresenceState::Available),
  };
  // The second argument holds the keys that already have a whisper row. The results are indices
  // into friends, so they hold only as long as that vector keeps its order.
  const FriendRows rows = friend_rows(friends, {key_of("Ann#1234"), key_of("carl#x1")});
  // Equal keys keep the received order; only A to Z are lower-cased, so
  // "_x" comes before "adam" and "Émile" after "zed".
  EXPECT_EQ(rows.online, (std::vector<std::size_t>{1, 2, 0, 3}));
  // Unknown presence is listed with the offline friends, hence index 5. The order is by bytes: '_'
  // is 0x5F, below 'a' at 0x61, and the first byte of "É" is 0xC3, above 'z'.
  EXPECT_EQ(rows.offline, (std::vector<std::size_t>{6, 5, 8, 4, 7}));
  // Ann is shown by her whisper row; a key differing in case does not
  // stand for Carl#x1, nor does a namesake's stand for a friend.
  EXPECT_EQ(friend_rows(friends, {key_of("Ann"), key_of("Ann#99")}).online.size(), 5u);
  EXPECT_EQ(online_count(friends), 5u) << "the count includes friends shown as whisper rows";
  // The sort key drops a number just as the short label does, then lower-cases. "#x1" is not a
  // number and stays, while "Alice#1234" and "alice" get equal keys.
  EXPECT_EQ(friend_sort_key("Carl#x1"), "carl#x1");
  EXPECT_EQ(friend_sort_key("Alice#1234"), "alice");
}

TEST(FriendsList, BadgesAndPreviews) {
  // The count stops at 99 with no plus sign, so 100 and 150 look the same as 99.
  const std::pair<std::uint64_t, const char*> badges[] = {{0, "0"}, {7, "7"}, {99, "99"}, {100, "99"}, {150, "99"}};
  for (const auto& [count, text] : badges) EXPECT_EQ(badge_text(count), text) << count;
  EXPECT_EQ(whisper_preview({}), "No messages");
  // The preview takes the newest line, which is the last in the vector, and marks it with "You: "
  // when it was sent rather than received.
  EXPECT_EQ(whisper_preview({{"1:00 PM", "hey", false}}), "hey");
  EXPECT_EQ(whisper_preview({{"1:00 PM", "hey", false}, {"1:01 PM", "back", true}}), "You: back");
}

TEST(FriendsList, SlotsOfAWholeList) {
  // Two conversations, one friend online and two offline give nine slots: the Whispers header and
  // two rows, the Friends header, a sub-header with one row, and a sub-header with two.
  const auto places = social_slots(2, FriendRows{{0}, {1, 2}});
  struct Expected {
    // The gap is the space above a slot: 16 before the second header, 8 after a header or before a
    // sub-header, 0 between rows.
    double height, gap;
    int group;
    // True for the two group headers, which stay when their group is folded; sub-headers fold away
    // with the rows.
    bool always;
  };
  const Expected expected[] = {{26, 0, 0, true},  {52, 8, 0, false}, {52, 0, 0, false},
                               {26, 16, 1, true}, {22, 8, 1, false}, {52, 0, 1, false},
                               {22, 8, 1, false}, {52, 0, 1, false}, {52, 0, 1, false}};
  ASSERT_EQ(places.size(), std::size(expected));
  for (std::size_t i = 0; i < places.size(); ++i) {
    EXPECT_EQ(places[i].height, expected[i].height) << i;
    EXPECT_EQ(places[i].gap, expected[i].gap) << i;
    EXPECT_EQ(places[i].group, expected[i].group) << i;
    EXPECT_EQ(places[i].always_visible, expected[i].always) << i;
  }
  // The Whispers header is left out when there are no conversations, and sub-headers when they
  // have no rows. The gap of 16 goes too, since nothing stands above the Friends header.
  const auto alone = social_slots(0, FriendRows{});
  ASSERT_EQ(alone.size(), 1u) << "no conversations, no friends: the Friends header alone";
  EXPECT_EQ(alone[0].gap, 0);
}

TEST(FriendsList, LayoutStacksFromTheTopAndFolds) {
  // Whispers header and one row, Friends header, a sub-header and two rows.
  const auto places = social_slots(1, FriendRows{{0, 1}, {}});
  using Origins = std::vector<std::optional<double>>;
  struct Case {
    const char* what;
    // Indexed by a slot's group: 0 for Whispers, 1 for Friends.
    std::array<bool, 2> collapsed;
    double visible;
    double document;
    // Distance from the bottom of the document to the bottom edge of the slot, so values fall down
    // the list. A folded slot has none.
    Origins origins;
  };
  // There is a margin of 4 at the top and bottom. The slots with their gaps add up to 262, so the
  // document is 270 high unless the view is higher. In a view of 348 the first header sits at 348
  // - 4 - 26 = 318, the row at 318 - 8 - 52 = 258 and the Friends header at 258 - 16 - 26 = 216.
  // Folded slots give up both height and gap, which puts that header at 318 - 16 - 26 = 276 when
  // Whispers are folded.
  const Case cases[] = {
      {"expanded, shorter than the view", {false, false}, 348, 348, Origins{318, 258, 216, 186, 134, 82}},
      {"expanded, taller than the view", {false, false}, 100, 270, Origins{240, 180, 138, 108, 56, 4}},
      {"Friends folded: its header stays, Whispers keep their places",
       {false, true},
       348,
       348,
       Origins{318, 258, 216, std::nullopt, std::nullopt, std::nullopt}},
      {"Whispers folded: Friends header 16 below the Whispers header",
       {true, false},
       348,
       348,
       Origins{318, std::nullopt, 276, 246, 194, 142}},
      {"both folded, the document never shorter than the view",
       {true, true},
       100,
       100,
       Origins{70, std::nullopt, 28, std::nullopt, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    const SocialLayout layout = layout_social_items(places, c.collapsed, c.visible);
    EXPECT_EQ(layout.document_height, c.document) << c.what;
    EXPECT_EQ(layout.origins, c.origins) << c.what;
  }
}

TEST(WhisperTarget, TheConversationsPartnerNeverAName) {
  using chat::PartnerKey;
  chat::ChatFriend alex = pal("Alex#1234", chat::PresenceState::Available, WhisperTarget::Account{10});
  // Friends are matched by key, so it is set to the account that the first two cases use as the
  // partner's key.
  alex.key = PartnerKey::Account{10};
  const std::vector<chat::ChatFriend> friends = {
      alex, pal("Eve#9", chat::PresenceState::Available, WhisperTarget::Presence{12})};
  struct Case {
    const char* what;
    chat::WhisperPartner with;
    WhisperTarget target;
  };
  // A friend's own target wins over the presence 99 carried by the line. For others a known
  // presence is preferred to the bare account, and so is a character recorded with the same
  // account. In the last case the record names account 6, not 21, so its character is ignored and
  // the account is used.
  const Case cases[] = {
      {"a friend, by her own target", {PartnerKey::Account{10}, "Alex#1234"}, WhisperTarget::Account{10}},
      {"a friend whose last line came with a presence: still her target",
       {PartnerKey::Account{10}, "Alex#1234", 99},
       WhisperTarget::Account{10}},
      {"someone with a presence the session knew",
       {PartnerKey::Account{20}, "Alex#5678", 77},
       WhisperTarget::Presence{77}},
      {"an account without a presence", {PartnerKey::Account{21}, "Gus"}, WhisperTarget::Account{21}},
      {"a character", {PartnerKey::Character{{1, 0x5332, 1, 5}}, "Hal"}, WhisperTarget::ToonHandle{{1, 0x5332, 1, 5}}},
      {"a character named like a friend, on another realm",
       {PartnerKey::Toon{{1, 0x5332, 2, "Eve#9"}}, "Eve#9"},
       WhisperTarget::ToonName{{1, 0x5332, 2, "Eve#9"}}},
      {"a character's name that is a friend's battle tag",
       {PartnerKey::Toon{{1, 0x5332, 1, "Alex#1234"}}, "Alex#1234"},
       WhisperTarget::ToonName{{1, 0x5332, 1, "Alex#1234"}}},
      // The character last written from, which anyone's presence can be
      // asked by; only when the same line named it the account's.
      {"an account whose line named the character it came from",
       {PartnerKey::Account{21},
        "Gus",
        std::nullopt,
        std::nullopt,
        chat::PresenceState::Unknown,
        {},
        {PartnerKey::Account{21}, PartnerKey::Character{{1, 0x5332, 1, 7}}}},
       WhisperTarget::ToonHandle{{1, 0x5332, 1, 7}}},
      {"an account whose last line was another's, listed with her then",
       {PartnerKey::Account{21},
        "Gus",
        std::nullopt,
        std::nullopt,
        chat::PresenceState::Unknown,
        {},
        {PartnerKey::Account{6}, PartnerKey::Character{{1, 0x5332, 1, 8}}}},
       WhisperTarget::Account{21}},
  };
  for (const Case& c : cases) EXPECT_EQ(chat::reply_target(c.with, friends), c.target) << c.what;
}

TEST(Conversations, PartnerIsTheFriendOfTheKeyOrWhoTheSessionKnew) {
  using chat::PartnerKey;
  const std::vector<chat::ChatFriend> friends = {pal("Ann#1234", chat::PresenceState::InGame),
                                                 pal("Bo#x1", chat::PresenceState::Offline)};
  // The result points into the vector passed in, not at a copy, so it must not outlive that vector
  // or a change to it.
  EXPECT_EQ(conversation_partner(key_of("Ann#1234"), friends), &friends[0]);
  EXPECT_EQ(conversation_partner(key_of("ann#1234"), friends), nullptr) << "another character";
  EXPECT_EQ(conversation_partner(PartnerKey::Account{1}, friends), nullptr);
  EXPECT_EQ(conversation_partner(key_of("Bo#x1"), friends), &friends[1]);

  // How the partner shows: the friend's entry, else the member of an open
  // tab with their presence, else what the session knew, else nothing.
  chat::ChatUser in_channel = member(4, "Cleo");
  // Presence 40 ties this member to member_partner below. State and avatar differ between the two,
  // so the expected look tells which source was used.
  in_channel.presence_id = 40;
  in_channel.presence_state = chat::PresenceState::Away;
  in_channel.avatar = chat::ImageTableEntry{2, 3};
  ChannelTab general = tab(pub(1033), "General", 1);
  general.members = {in_channel};
  const std::vector<ChannelTab> tabs{general};
  const chat::WhisperPartner member_partner{PartnerKey::Account{40}, "Cleo", 40, chat::ImageTableEntry{9, 9},
                                            chat::PresenceState::Available};
  const chat::WhisperPartner gone{PartnerKey::Account{41}, "Dan", 41, chat::ImageTableEntry{5, 6},
                                  chat::PresenceState::Busy};
  const chat::WhisperPartner unknown{key_of("Eli"), "Eli"};
  // The partner may be null, as when nothing but the key is known; the friend's entry is enough.
  EXPECT_EQ(partner_look(key_of("Ann#1234"), nullptr, tabs, friends),
            (PartnerLook{chat::PresenceState::InGame, std::nullopt}));
  EXPECT_EQ(partner_look(member_partner.key, &member_partner, tabs, friends),
            (PartnerLook{chat::PresenceState::Away, chat::ImageTableEntry{2, 3}}))
      << "the roster is newer than the line";
  EXPECT_EQ(partner_look(gone.key, &gone, tabs, friends),
            (PartnerLook{chat::PresenceState::Busy, chat::ImageTableEntry{5, 6}}));
  // With no friend, no member and no presence known, the look is the default one, the same as for
  // a null partner.
  EXPECT_EQ(partner_look(unknown.key, &unknown, tabs, friends), PartnerLook{});
  EXPECT_EQ(partner_look(unknown.key, nullptr, tabs, friends), PartnerLook{});
}

TEST(Conversations, WordsAndMedia) {
  struct Case {
    const char* text;
    LineWords words;
  };
  // Media links are taken out and listed in order; the words left are joined by single spaces,
  // with U+2003 counting as a blank like the tab. The page link stays among the words, while the
  // giphy.com link counts as media without an image ending.
  const Case cases[] = {
      {"https://x.org/cat.gif", {"", {"https://x.org/cat.gif"}}},
      {"look\t   https://x.org/page.html", {"look https://x.org/page.html", {}}},
      {"a https://x.org/1.png b\u2003https://giphy.com/x  c",
       {"a b c", {"https://x.org/1.png", "https://giphy.com/x"}}},
      {"   ", {"", {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_line(c.text), c.words) << c.text;
}

TEST(Conversations, RowsWithRunHeaders) {
  using Kind = ConversationRow::Kind;
  const std::vector<ConversationLine> lines = {
      {"1:00 PM", "hi", true}, {"1:01 PM", "hello https://x.org/a.png", false}, {"1:02 PM", "how are you", false}};
  // A header opens each run of lines from one side and carries the time of the run's first line,
  // so the 1:02 PM line adds only a body. A line with a media link gives a body for its words,
  // then a row for the link.
  const std::vector<ConversationRow> expected = {
      {Kind::RunHeader, true, "You", "", "   1:00 PM"},   {Kind::Body, true, "hi"},
      {Kind::RunHeader, false, "Alex", "", "   1:01 PM"}, {Kind::Body, false, "hello"},
      {Kind::Media, false, "https://x.org/a.png"},        {Kind::Body, false, "how are you"}};
  EXPECT_EQ(conversation_rows("Alex", "", lines), expected);
  // The name stands in its own field between the text before and after it, which here reads "No
  // messages with Alex yet."
  EXPECT_EQ(conversation_rows("Alex", "", {}),
            (std::vector<ConversationRow>{{Kind::Empty, false, "Alex", "No messages with ", " yet."}}));
  // The partner's mark follows the name; "You" is never marked.
  const auto marked = conversation_rows("Alex", " (not a friend)", lines);
  EXPECT_EQ(marked[0], expected[0]);
  // The mark goes into the text after the name, ahead of the time, so the name field itself stays
  // "Alex".
  EXPECT_EQ(marked[2], (ConversationRow{Kind::RunHeader, false, "Alex", "", " (not a friend)   1:01 PM"}));
  EXPECT_EQ(conversation_rows("Alex", " (not a friend)", {}),
            (std::vector<ConversationRow>{{Kind::Empty, false, "Alex", "No messages with ", " (not a friend) yet."}}));
}

}  // namespace
