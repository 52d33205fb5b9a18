/*
 * Checks the rules that turn whispers and friends into what a chat panel shows: labels, unread
 * counts, friend rows, slot positions, message rows and the target of a whisper. The rules are
 * called directly with plain values. Friend rows hold indexes into the friends list; those rows
 * and the number of conversations become slots, and slots with the fold state and view height
 * become origins. Filing whispers changes state, held in the conversations and unread counts that
 * the caller passes in.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/desktop/model/social_rules.hpp"
#include "chat_samples.hpp"
#include "friends_fixture.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;
using chat::WhisperTarget;
using friends_test::pal;

// The number is cut at the last '#', and only when digits alone follow it and something stands
// before it. So "A#1#22" loses "#22" but keeps "#1", while "Alex#12a", "Alex#" and "#1234" stay
// whole. Spaces are not trimmed and case is kept.
TEST(Conversations, ShortAndShownLabels) {
  const std::pair<const char*, const char*> cases[] = {
      {"Alex#1234", "Alex"}, {"Alex#12a", "Alex#12a"}, {"#1234", "#1234"}, {"Alex#", "Alex#"},
      {"A#1#22", "A#1"},     {"alex", "alex"},         {" Bo #7", " Bo "}, {"", ""},
  };
  for (const auto& [label, key] : cases) EXPECT_EQ(short_label(label), key) << label;

  // A conversation shows its short label unless another conversation or a
  // friend would show the same.
  const std::vector<std::string> names = {"Ann#1234", "Ann#5678", "Bob#7", "ann#9", "Cy", "Cy#2"};
  EXPECT_EQ(conversation_label("Ann#1234", names), "Ann#1234");
  EXPECT_EQ(conversation_label("Ann#5678", names), "Ann#5678");
  EXPECT_EQ(conversation_label("Bob#7", names), "Bob");
  EXPECT_EQ(conversation_label("ann#9", names), "ann") << "case tells them apart";
  EXPECT_EQ(conversation_label("Cy", names), "Cy") << "a name without a number has nothing more to show";
  // "Cy#2" would shorten to "Cy", which is another entry in the list, so it keeps its number.
  EXPECT_EQ(conversation_label("Cy#2", names), "Cy#2");
}

TEST(Conversations, FilingKeepsFiveHundredLinesAndCountsOnlyUnseenReceivedLines) {
  Conversations conversations;
  UnreadWhispers unread;
  // The third argument of file_whisper is the key of the conversation on screen; an empty optional
  // means none is open.
  const std::optional<std::string> none;
  EXPECT_EQ(file_whisper(conversations, unread, none, "Alex#1234", {"1:00 PM", "hi", false}), "Alex#1234");
  file_whisper(conversations, unread, none, "Alex#5678", {"1:01 PM", "other Alex", false});
  EXPECT_EQ(conversations.size(), 2u) << "two people, two conversations";
  EXPECT_EQ(unread["Alex#1234"], 1u);
  EXPECT_EQ(unread["Alex#5678"], 1u);
  file_whisper(conversations, unread, none, "Alex#1234", {"1:02 PM", "mine", true});
  EXPECT_EQ(unread["Alex#1234"], 1u) << "a sent line is never unread";
  file_whisper(conversations, unread, std::string("Alex#1234"), "Alex#1234", {"1:03 PM", "seen", false});
  EXPECT_EQ(unread["Alex#1234"], 1u) << "nor is a line into the conversation on screen";
  file_whisper(conversations, unread, std::string("Alex#1234"), "Bo", {"1:04 PM", "elsewhere", false});
  EXPECT_EQ(unread["Bo"], 1u);

  // One line more than the limit: the texts run from "0" to "500", so filing the last one pushes
  // out "0" and leaves "1" at the front.
  for (int i = 0; i < 501; ++i) file_whisper(conversations, unread, none, "Cy", {"2:00 PM", std::to_string(i), false});
  ASSERT_EQ(conversations["Cy"].size(), kConversationLines);
  EXPECT_EQ(conversations["Cy"].front().text, "1");
  EXPECT_EQ(conversations["Cy"].back().text, "500");
}

// The number given to each friend decides the half: 0 to 3 land in the online rows, 4 and 5 in the
// offline rows. The expected values are indexes into this list, so inserting a friend in the
// middle shifts them.
TEST(FriendsList, SortSplitAndWhisperRows) {
  const std::vector<chat::ChatFriend> friends = {
      pal("bob#22", 0), pal("Alice#1234", 1), pal("alice", 3),        pal("Carl#x1", 2), pal("Zoe", 4),
      pal("adam", 5),   pal("_x", 4),         pal("\xC3\x89mile", 4), pal("zed", 4),     pal("Ann#1234", 0),
  };
  const FriendRows rows = friend_rows(friends, {"Ann#1234", "carl#x1"});
  // Equal keys keep the received order; only A to Z are lower-cased, so
  // "_x" comes before "adam" and "Émile" after "zed".
  EXPECT_EQ(rows.online, (std::vector<std::size_t>{1, 2, 0, 3}));
  // The keys compare by byte: '_' (0x5F) sorts before 'a' (0x61), and the first byte of "É" (0xC3)
  // sorts after 'z'. "Zoe" becomes "zoe" and so follows "zed".
  EXPECT_EQ(rows.offline, (std::vector<std::size_t>{6, 5, 8, 4, 7}));
  // Ann is shown by her whisper row; a key differing in case does not
  // stand for Carl#x1, nor does a namesake's stand for a friend.
  EXPECT_EQ(friend_rows(friends, {"Ann", "Ann#99"}).online.size(), 5u);
  // The five are indexes 0 to 3 and Ann at 9, who is missing from rows.online above because her
  // whisper row replaces her.
  EXPECT_EQ(online_count(friends), 5u) << "the count includes friends shown as whisper rows";
  // The sort key drops a numeric suffix as the short label does. "#x1" is not a number, so it
  // stays in the key, and "Alice#1234" ties with "alice".
  EXPECT_EQ(friend_sort_key("Carl#x1"), "carl#x1");
  EXPECT_EQ(friend_sort_key("Alice#1234"), "alice");
}

// Badges stop at 99 with no plus sign. The preview takes the newest line, and the "You: " prefix
// depends on that line's sent flag alone.
TEST(FriendsList, BadgesAndPreviews) {
  const std::pair<std::uint64_t, const char*> badges[] = {{0, "0"}, {7, "7"}, {99, "99"}, {100, "99"}, {150, "99"}};
  for (const auto& [count, text] : badges) EXPECT_EQ(badge_text(count), text) << count;
  EXPECT_EQ(whisper_preview({}), "No messages");
  EXPECT_EQ(whisper_preview({{"1:00 PM", "hey", false}}), "hey");
  EXPECT_EQ(whisper_preview({{"1:00 PM", "hey", false}, {"1:01 PM", "back", true}}), "You: back");
}

// Two conversations, one online friend and two offline ones give nine slots: a header and two rows
// in group 0, then a header, a sub-header with one row and a sub-header with two rows in group 1.
// Only the two group headers are always visible, which keeps them on screen when their group is
// folded.
TEST(FriendsList, SlotsOfAWholeList) {
  const auto places = social_slots(2, FriendRows{{0}, {1, 2}});
  struct Expected {
    double height, gap;
    int group;
    bool always;
  };
  const Expected expected[] = {{26, 0, 0, true},  {52, 8, 0, false}, {52, 0, 0, false},
                               {26, 16, 1, true}, {22, 8, 1, false}, {52, 0, 1, false},
                               {22, 8, 1, false}, {52, 0, 1, false}, {52, 0, 1, false}};
  // Must be fatal: with more slots than expected entries, the loop below would read past the end
  // of the array.
  ASSERT_EQ(places.size(), std::size(expected));
  for (std::size_t i = 0; i < places.size(); ++i) {
    EXPECT_EQ(places[i].height, expected[i].height) << i;
    EXPECT_EQ(places[i].gap, expected[i].gap) << i;
    EXPECT_EQ(places[i].group, expected[i].group) << i;
    EXPECT_EQ(places[i].always_visible, expected[i].always) << i;
  }
  // Without conversations the Whispers header is left out, and empty online and offline halves get
  // no sub-header. The Friends header then comes first, so its usual gap of 16 drops to 0.
  const auto alone = social_slots(0, FriendRows{});
  ASSERT_EQ(alone.size(), 1u) << "no conversations, no friends: the Friends header alone";
  EXPECT_EQ(alone[0].gap, 0);
}

// Origins are the lower edges of the items, measured upward from the bottom of the document, with
// a margin of 4 at the top and bottom. In a 348 view the first header sits at 348 - 4 - 26 = 318,
// and the row below it at 318 - 8 - 52 = 258. Heights and gaps add up to 262, so with both margins
// the document needs 270 when the view is only 100 high.
TEST(FriendsList, LayoutStacksFromTheTopAndFolds) {
  // Whispers header and one row, Friends header, a sub-header and two rows.
  const auto places = social_slots(1, FriendRows{{0, 1}, {}});
  using Origins = std::vector<std::optional<double>>;
  // collapsed[0] folds Whispers and collapsed[1] folds Friends. A folded item has no origin but
  // keeps its place in the list, so origins still match slots by index.
  struct Case {
    const char* what;
    std::array<bool, 2> collapsed;
    double visible;
    double document;
    Origins origins;
  };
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

// Without a sender, the typed key is tried against channel members in tab order, then friends, and
// is finally kept as a plain name. Matching ignores case but needs a whole name, visible name,
// short name or first word.
TEST(WhisperTarget, ResolutionOrder) {
  chat::ChatUser with_presence = member(1, "alex#4321");
  with_presence.presence_id = 77;
  chat::ChatUser without_presence = member(2, "Alex");
  chat::ChatUser tagged = member(3, "Bo#1");
  tagged.clan_tag = "ABC";
  tagged.presence_id = 88;
  ChannelTab first = tab(pub(1), "one", 1);
  ChannelTab second = tab(pub(2), "two", 2);
  const std::vector<chat::ChatFriend> friends = {
      pal("Alex#1234", 0, WhisperTarget::Account{10}), pal("Dee Jay", 0, WhisperTarget::Account{11}),
      pal("Eve#9", 0, WhisperTarget::Presence{12}), pal("Fay", 0, WhisperTarget::Account{13})};
  struct Case {
    const char* what;
    std::vector<chat::ChatUser> first_members, second_members;
    const char* key;
    WhisperTarget target;
    // Set only for replies; it defaults to empty so that the other rows can leave it out.
    std::optional<WhisperTarget> sender = std::nullopt;
  };
  const WhisperTarget stranger = WhisperTarget::ToonName{{1, 0x5332, 1, "Alex#5678"}};
  const Case cases[] = {
      {"a member with a presence id wins over a friend", {with_presence}, {}, "ALEX", WhisperTarget::Presence{77}},
      {"the first matching member decides: without an id, no later tab is searched",
       {without_presence},
       {with_presence},
       "alex",
       WhisperTarget::Account{10}},
      {"a clan-tagged member by name", {}, {tagged}, "bo", WhisperTarget::Presence{88}},
      {"a clan-tagged member by visible name", {}, {tagged}, "<abc> Bo", WhisperTarget::Presence{88}},
      {"a friend by full name", {}, {}, "alex#1234", WhisperTarget::Account{10}},
      {"a friend by short name", {}, {}, "eve", WhisperTarget::Presence{12}},
      {"a friend by first word", {}, {}, "dee", WhisperTarget::Account{11}},
      {"nobody: the typed name", {}, {}, "Gus", WhisperTarget::Name{"Gus"}},
      {"a prefix is no match", {}, {}, "Fa", WhisperTarget::Name{"Fa"}},
      {"a reply goes to whoever wrote, not to a member or friend of that name",
       {with_presence},
       {},
       "Alex#5678",
       stranger,
       stranger},
      {"the friend's own conversation goes to the friend",
       {with_presence},
       {},
       "Alex#1234",
       WhisperTarget::Account{10},
       stranger},
  };
  for (const Case& c : cases) {
    // The members must be replaced before the tabs are built, because the vector holds copies of
    // both. Putting first ahead of second fixes the search order that the "no later tab" case
    // relies on.
    first.members = c.first_members;
    second.members = c.second_members;
    const std::vector<ChannelTab> tabs{first, second};
    EXPECT_EQ(whisper_target(c.key, c.sender, tabs, friends), c.target) << c.what;
  }
}

// The result points into the caller's friends list, so it is good only while that list stays
// unchanged.
TEST(Conversations, PartnerMatchesTheKeyExactly) {
  const std::vector<chat::ChatFriend> friends = {pal("Ann#1234"), pal("Bo#x1")};
  EXPECT_EQ(conversation_partner("Ann#1234", friends), &friends[0]);
  EXPECT_EQ(conversation_partner("ann#1234", friends), nullptr) << "case matters";
  EXPECT_EQ(conversation_partner("Ann", friends), nullptr) << "a namesake is not the friend";
  EXPECT_EQ(conversation_partner("Ann#5678", friends), nullptr);
  EXPECT_EQ(conversation_partner("Bo#x1", friends), &friends[1]);
}

// Media links leave the text and are collected in their order of appearance; a page link stays as
// a word. The giphy.com link counts as media without an image extension. Each run of whitespace,
// including tabs and the wide space U+2003, becomes one space, so removing a link leaves no double
// gap.
TEST(Conversations, WordsAndMedia) {
  struct Case {
    const char* text;
    LineWords words;
  };
  const Case cases[] = {
      {"https://x.org/cat.gif", {"", {"https://x.org/cat.gif"}}},
      {"look\t   https://x.org/page.html", {"look https://x.org/page.html", {}}},
      {"a https://x.org/1.png b\u2003https://giphy.com/x  c",
       {"a b c", {"https://x.org/1.png", "https://giphy.com/x"}}},
      {"   ", {"", {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_line(c.text), c.words) << c.text;
}

// A header opens each run of lines from the same side and shows the time of the run's first line.
// "how are you" follows another received line, so it gets no header and its 1:02 PM is not shown.
// A line's text comes before its media, which take rows of their own.
TEST(Conversations, RowsWithRunHeaders) {
  using Kind = ConversationRow::Kind;
  const std::vector<ConversationLine> lines = {
      {"1:00 PM", "hi", true}, {"1:01 PM", "hello https://x.org/a.png", false}, {"1:02 PM", "how are you", false}};
  const std::vector<ConversationRow> expected = {
      {Kind::RunHeader, true, "You   1:00 PM"},    {Kind::Body, true, "hi"},
      {Kind::RunHeader, false, "Alex   1:01 PM"},  {Kind::Body, false, "hello"},
      {Kind::Media, false, "https://x.org/a.png"}, {Kind::Body, false, "how are you"}};
  EXPECT_EQ(conversation_rows("Alex", lines), expected);
  EXPECT_EQ(conversation_rows("Alex", {}),
            (std::vector<ConversationRow>{{Kind::Empty, false, "No messages with Alex yet."}}));
}

}  // namespace
