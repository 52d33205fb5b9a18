#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/desktop/model/social_rules.hpp"
#include "chat/name_look.hpp"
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
  EXPECT_EQ(conversation_label("Cy#2", names), "Cy#2");

  // Characters that draw nothing are no difference between two labels.
  struct Invisible {
    const char* name;
    const char* shown;
  };
  const std::vector<std::string> friend_names = {"Artanis#1"};
  const Invisible invisible[] = {
      {"Artanis\u200B#5678", "Artanis\u200B#5678"},
      {"\u00ADArtanis#5678", "\u00ADArtanis#5678"},
      {"Arta\u2060nis#7", "Arta\u2060nis#7"},
      {"Artanis\uFEFF#7", "Artanis\uFEFF#7"},
      {"Artanis\u200F#7", "Artanis\u200F#7"},
      {"Artanis\U000E0041#7", "Artanis\U000E0041#7"},
      {"Artanís#7", "Artanís"},
  };
  for (const Invisible& c : invisible) EXPECT_EQ(conversation_label(c.name, friend_names), c.shown) << c.name;
}

TEST(Conversations, NamesShowWhatDrawsNothing) {
  struct Case {
    const char* name;
    const char* shown;  // drawn
  };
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
      {"bad\xC3", "bad\xC3"},
  };
  for (const Case& c : cases) EXPECT_EQ(chat::shown_name(c.name), c.shown) << c.name;
}

TEST(Conversations, NamesLookAlikeByTheirSkeletonsBlanksAndInvisiblesLeftOut) {
  struct Case {
    const char* name;
    const char* like;  // a name it looks like, or one it must not
    bool alike;
    const char* shown;  // how the name itself is drawn
  };
  const Case cases[] = {
      {"\u0410rtanis", "Artanis", true, "\u0410rtanis"},             // Cyrillic A
      {"Art\u0430ni\u0455", "Artanis", true, "Art\u0430ni\u0455"},   // Cyrillic a and dze
      {"\u0391\u03C1tanis", "Artanis", false, "\u0391\u03C1tanis"},  // a Greek rho is no r
      {"\u0391rtanis", "Artanis", true, "\u0391rtanis"},             // Greek Alpha
      {"\uFF21\uFF52\uFF54\uFF41\uFF4E\uFF49\uFF53", "Artanis", true, "\uFF21\uFF52\uFF54\uFF41\uFF4E\uFF49\uFF53"},
      {"Arta\u0301nis", "Art\u00E1nis", true, "Arta\u0301nis"},         // a combining accent, or the letter with it
      {"Arta\u0301nis", "Artanis", false, "Arta\u0301nis"},             // the accent shows
      {"Artanis\u2800", "Artanis", true, "Artanis\uFFFD"},              // braille blank
      {"Art\u00A0anis", "Artanis", true, "Art\uFFFDanis"},              // no-break space
      {"\u3000Artanis\u2003", "Artanis", true, "\uFFFDArtanis\uFFFD"},  // ideographic and em spaces
      {"Artanis\u200B", "Artanis", true, "Artanis\uFFFD"},              // zero width space
      // A space draws as one between words; at either end it draws
      // nothing, and two draw much as one.
      {"Ann Lee", "AnnLee", false, "Ann Lee"},
      {"No va", "Nova", false, "No va"},
      {" Ann  Lee\t", "Ann Lee", true, " Ann  Lee\t"},
      {"Ann\tLee", "Ann Lee", true, "Ann\tLee"},  // a tab draws as a space
      {"ARTANIS", "Artanis", false, "ARTANIS"},
      // Letters the confusables data reads as others as they are written,
      // not in their compatibility forms: a lunate sigma is a c, not a
      // final sigma; a long s an f without its bar, not an s.
      {"Lu\u03F2as", "Lucas", true, "Lu\u03F2as"},
      {"\u03F9hen", "Chen", true, "\u03F9hen"},
      {"\u017Fam", "fam", true, "\u017Fam"},
      {"\uFFE8ily", "lily", true, "\uFFE8ily"},
      {"L\u037Aly", "Lily", true, "L\u037Aly"},
      {"L\u02DBly", "Lily", true, "L\u02DBly"},
      // Dots and strokes that fall on a letter's own.
      {"Rai\u0237\u0307in", "Raijin", true, "Rai\u0237\u0307in"},  // dotless j, dot above
      {"Rai\u0237in", "Raijin", false, "Rai\u0237in"},             // without its dot
      {"Mi\u0307\u0307ra", "Mira", true, "Mi\u0307\u0307ra"},
      {"No\u0301\u0301va", "N\u00F3va", true, "No\u0301\u0301va"},
      {"bad\xC3", "bad\xC3", true, "bad\xC3"},  // not UTF-8: its bytes
      // Neither is a lone 0xA0 byte, nor an overlong space.
      {"Ann\xA0\xC0\xA0", "Ann", false, "Ann\xA0\xC0\xA0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chat::look_alike_form(c.name) == chat::look_alike_form(c.like), c.alike) << c.name << " / " << c.like;
    EXPECT_EQ(chat::shown_name(c.name), c.shown) << c.name;
  }
}

TEST(Conversations, NamesNoRealNameIsLikeCouldPassForOthers) {
  struct Case {
    const char* name;
    const char* other;
    bool passes;
  };
  const Case cases[] = {
      // A letter of another script in a Latin word stands for a Latin one
      // where the confusables data does not read it as one, if no more
      // than half its letters are read so.
      {"\u2C82ob", "Bob", true},  // Coptic vida
      {"Bo\u2C82", "Bob", true},
      {"\u2C82o", "Bo", true},
      {"\u2C82\u2C82b", "Bob", false},
      {"\u2C82ob", "Bobby", false},
      {"Feni\u2CAD", "Fenix", true},                          // the data reads a Coptic khi as a Greek one
      {"\u04CFllidan", "Illidan", true},                      // Cyrillic palochka, read as an i
      {"Art\u0430nis", "Artanis", true},                      // Cyrillic a: the data reads it so
      {"Art\u0430nos", "Artanis", false},                     // the letters it reads are others
      {"\u0418\u0432\u0430\u043D", "Ivan", false},            // a name in one script is read as it is
      {"Ivan \u0418\u0432\u0430\u043D", "Ivan Ivan", false},  // a word in each
      // A letter no name needs stands for any; a mark of another script
      // than its letter's, or anything else no name needs, for nothing.
      {"\u024Cexx", "Rexx", true},
      {"Nova\u05B4", "Nova", true},
      {"Nova\u1AB9", "Nova", true},
      {"Nova\U0001D0DA", "Nova", true},
      {"Nova\u05B4", "Nora", false},  // its Latin letters read as Latin ones
      // A stroke written through a letter may hide in its stem; a letter
      // written with one is a letter of its own.
      {"Raij\u0335in", "Raijin", true},
      {"Bjo\u0338rn", "Bj\u00F8rn", true},
      {"\u0110or\u0111e", "Dorde", false},
      {"Bj\u00F8rn", "Bjorn", false},
      {"Bob", "Rob", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chat::NameLook(c.name).could_pass_for(chat::NameLook(c.other)), c.passes) << c.name << " / " << c.other;
}

TEST(Conversations, FilingKeepsFiveHundredLinesAndCountsOnlyUnseenReceivedLines) {
  Conversations conversations;
  UnreadWhispers unread;
  const std::optional<chat::PartnerKey> none;
  const chat::PartnerKey alex = key_of("Alex#1234"), other = key_of("Alex#5678"), bo = key_of("Bo"), cy = key_of("Cy");
  file_whisper(conversations, unread, none, alex, {"1:00 PM", "hi", false});
  file_whisper(conversations, unread, none, other, {"1:01 PM", "other Alex", false});
  EXPECT_EQ(conversations.size(), 2u) << "two people, two conversations";
  EXPECT_EQ(unread[alex], 1u);
  EXPECT_EQ(unread[other], 1u);
  file_whisper(conversations, unread, none, alex, {"1:02 PM", "mine", true});
  EXPECT_EQ(unread[alex], 1u) << "a sent line is never unread";
  file_whisper(conversations, unread, alex, alex, {"1:03 PM", "seen", false});
  EXPECT_EQ(unread[alex], 1u) << "nor is a line into the conversation on screen";
  file_whisper(conversations, unread, alex, bo, {"1:04 PM", "elsewhere", false});
  EXPECT_EQ(unread[bo], 1u);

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
  const FriendRows rows = friend_rows(friends, {key_of("Ann#1234"), key_of("carl#x1")});
  // Equal keys keep the received order; only A to Z are lower-cased, so
  // "_x" comes before "adam" and "Émile" after "zed".
  EXPECT_EQ(rows.online, (std::vector<std::size_t>{1, 2, 0, 3}));
  EXPECT_EQ(rows.offline, (std::vector<std::size_t>{6, 5, 8, 4, 7}));
  // Ann is shown by her whisper row; a key differing in case does not
  // stand for Carl#x1, nor does a namesake's stand for a friend.
  EXPECT_EQ(friend_rows(friends, {key_of("Ann"), key_of("Ann#99")}).online.size(), 5u);
  EXPECT_EQ(online_count(friends), 5u) << "the count includes friends shown as whisper rows";
  EXPECT_EQ(friend_sort_key("Carl#x1"), "carl#x1");
  EXPECT_EQ(friend_sort_key("Alice#1234"), "alice");
}

TEST(FriendsList, BadgesAndPreviews) {
  const std::pair<std::uint64_t, const char*> badges[] = {{0, "0"}, {7, "7"}, {99, "99"}, {100, "99"}, {150, "99"}};
  for (const auto& [count, text] : badges) EXPECT_EQ(badge_text(count), text) << count;
  EXPECT_EQ(whisper_preview({}), "No messages");
  EXPECT_EQ(whisper_preview({{"1:00 PM", "hey", false}}), "hey");
  EXPECT_EQ(whisper_preview({{"1:00 PM", "hey", false}, {"1:01 PM", "back", true}}), "You: back");
}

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
  ASSERT_EQ(places.size(), std::size(expected));
  for (std::size_t i = 0; i < places.size(); ++i) {
    EXPECT_EQ(places[i].height, expected[i].height) << i;
    EXPECT_EQ(places[i].gap, expected[i].gap) << i;
    EXPECT_EQ(places[i].group, expected[i].group) << i;
    EXPECT_EQ(places[i].always_visible, expected[i].always) << i;
  }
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

TEST(WhisperTarget, TheConversationsPartnerNeverAName) {
  using chat::PartnerKey;
  chat::ChatFriend alex = pal("Alex#1234", chat::PresenceState::Available, WhisperTarget::Account{10});
  alex.key = PartnerKey::Account{10};
  const std::vector<chat::ChatFriend> friends = {
      alex, pal("Eve#9", chat::PresenceState::Available, WhisperTarget::Presence{12})};
  struct Case {
    const char* what;
    chat::WhisperPartner with;
    WhisperTarget target;
  };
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
  };
  for (const Case& c : cases) EXPECT_EQ(chat::reply_target(c.with, friends), c.target) << c.what;
}

TEST(Conversations, PartnerIsTheFriendOfTheKeyOrWhoTheSessionKnew) {
  using chat::PartnerKey;
  const std::vector<chat::ChatFriend> friends = {pal("Ann#1234", chat::PresenceState::InGame),
                                                 pal("Bo#x1", chat::PresenceState::Offline)};
  EXPECT_EQ(conversation_partner(key_of("Ann#1234"), friends), &friends[0]);
  EXPECT_EQ(conversation_partner(key_of("ann#1234"), friends), nullptr) << "another character";
  EXPECT_EQ(conversation_partner(PartnerKey::Account{1}, friends), nullptr);
  EXPECT_EQ(conversation_partner(key_of("Bo#x1"), friends), &friends[1]);

  // How the partner shows: the friend's entry, else the member of an open
  // tab with their presence, else what the session knew, else nothing.
  chat::ChatUser in_channel = member(4, "Cleo");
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
  EXPECT_EQ(partner_look(key_of("Ann#1234"), nullptr, tabs, friends),
            (PartnerLook{chat::PresenceState::InGame, std::nullopt}));
  EXPECT_EQ(partner_look(member_partner.key, &member_partner, tabs, friends),
            (PartnerLook{chat::PresenceState::Away, chat::ImageTableEntry{2, 3}}))
      << "the roster is newer than the line";
  EXPECT_EQ(partner_look(gone.key, &gone, tabs, friends),
            (PartnerLook{chat::PresenceState::Busy, chat::ImageTableEntry{5, 6}}));
  EXPECT_EQ(partner_look(unknown.key, &unknown, tabs, friends), PartnerLook{});
  EXPECT_EQ(partner_look(unknown.key, nullptr, tabs, friends), PartnerLook{});
}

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
