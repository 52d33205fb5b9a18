// Every whisper line reaches the person it was written to, or says why not,
// and no line received is lost: with a server that is slow to say who wrote
// or that numbers people anew, when the connection drops under a line, and
// when the window's list lags the session's (the stories of
// friend_stories.hpp).

#include "friend_stories.hpp"

namespace {

using namespace friend_stories;
using chat::PartnerKey;
using namespace std::chrono_literals;

// The conversation under a character's full name (one from an earlier
// connection that moved out of the way has a number of its own).
PartnerKey name_key(const Person& p, std::uint32_t earlier = 0) { return PartnerKey::Toon{p.toon, earlier}; }

// Kerrigan (kKerrigan, account 21) on her other character, Queen.
const Person kQueen{{1, 0x5332, 1, "Queen"}, {1, 0x5332, 1, 2102}, 323, kKerrigan.account};
// Alarak's other character.
const Person kMaar{{1, 0x5332, 1, "Maar"}, {1, 0x5332, 1, 6602}, 372, kAlarak.account};
// Nova (kNova), listed by her character, writing from her other one.
const Person kLyra{{1, 0x5332, 1, "Lyra"}, {1, 0x5332, 1, 7002}, 308, kNova.account};
// A Juniper the server knows no character of.
const Person kUnknownJuniper{kJuniper.toon, {1, 0x5332, 1, 0}, 0, 0};

const Step kKerriganWrites{"Kerrigan, a friend, whispers; her conversation open",
                           [](Story& w) {
                             kerrigan_listed(w);
                             w.session->whisper_from(kKerrigan, "see you tomorrow");
                             w.deliver();
                             w.show_list();
                             w.open_row(kKerriganKey);
                           },
                           {{kKerriganKey, false, 1}},
                           kKerriganKey};

// What the open conversation says under its lines, as drawn.
std::vector<std::string> failures_shown(Story& w) {
  std::vector<std::string> out;
  for (auto* label :
       friends_test::labels_starting(w.social().conversation_scroll->document_view(), QStringLiteral("whisper to ")))
    out.push_back(label->text().toStdString());
  return out;
}

// The server says who a stranger is only after her line went on under her
// character's name: her conversation becomes hers by account and handle,
// and after a reconnect a reply in it goes to her.
TEST(WhisperReach, AWriterTheServerPlacesLateIsAnsweredAfterAReconnect) {
  Story w;
  const Person her_now = renumbered(kJuniper, 381);
  play(w, {
              {"a stranger whispers; the server says who she is three seconds later",
               [](Story& w) {
                 w.session->slow = true;
                 w.session->whisper_from(kJuniper, "hello?");
                 w.deliver();
                 EXPECT_TRUE(w.model().social().conversations().empty()) << "held while the server is asked";
                 w.session->now += 3s;
                 w.session->online = {kJuniper};
                 w.session->answer_names();
                 w.deliver();
                 w.show_list();
               },
               {{kJuniperAccount, true, 1, {"hello?"}}},
               std::nullopt},
              {"reconnected; her conversation answered: to her",
               [&](Story& w) {
                 w.reconnect();
                 w.session->online = {her_now};
                 w.open_row(kJuniperAccount);
                 w.reply("still there?");
                 EXPECT_TRUE(failures_shown(w).empty());
               },
               {{kJuniperAccount, true, 2, {"hello?", "still there?"}}},
               kJuniperAccount,
               {her_now.presence}},
          });
}

// A stranger the server never placed wrote as Raven. After a reconnect
// someone else writes as Raven while the server is slow: that line starts a
// conversation of its own, which becomes hers once she is placed; his stays
// his, open, marked, under a key of its own.
TEST(WhisperReach, AConversationUnderANameFromBeforeStaysItsWritersWhenTheNameWritesAgain) {
  struct Case {
    const char* what;
    Person writer;
    PartnerKey hers;
    bool her_mark;
    std::vector<native::model::FriendUpdate> later;
    bool later_mark;
  };
  const Case cases[] = {
      {"Kerrigan's character, renamed Raven", kRavenKerrigan, kKerriganKey, false, {}, false},
      {"a second stranger, befriended later",
       kRaven,
       PartnerKey::Account{kRaven.account},
       true,
       {add(account(kRaven.account), "Raven#9")},
       false},
  };
  const Person his = kUnknownRaven;
  const PartnerKey his_now = name_key(his, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Story w;
    play(w, {
                {"Kerrigan is a friend; a stranger the server cannot place writes as Raven; his conversation open",
                 [&](Story& w) {
                   kerrigan_listed(w);
                   w.session->whisper_from(his, "nice game");
                   w.deliver();
                   w.show_list();
                   w.open_row(name_key(his));
                 },
                 {{name_key(his), true, 1}},
                 name_key(his)},
                {"reconnected, his conversation open; Raven writes while the server is slow to say who that is",
                 [&](Story& w) {
                   w.reconnect();
                   w.open_row(name_key(his));
                   w.session->friends_page({add(account(21), "Kerrigan#2")});
                   w.session->slow = true;
                   w.session->whisper_from(c.writer, "guess who");
                   w.deliver();
                   w.session->now += 3s;
                   w.session->online = {c.writer};
                   w.session->answer_names();
                   w.deliver();
                 },
                 {{his_now, true, 1, {"nice game"}}, {c.hers, c.her_mark, 1, {"guess who"}}, {name_key(his), true, 0}},
                 his_now},
                {"the list as it is later",
                 [&](Story& w) {
                   if (!c.later.empty()) w.session->friends_page(c.later);
                   w.deliver();
                 },
                 {{his_now, true, 1, {"nice game"}}, {c.hers, c.later_mark, 1, {"guess who"}}},
                 his_now},
            });
  }
}

// A line held in the message field for a conversation under a name from
// before (typed where the user could not see it, its Return held) goes with
// that conversation as it moves out of the way: the next writer under that
// name, whose conversation takes the name, never finds it in the field.
TEST(WhisperReach, ALineHeldForAConversationFromBeforeStaysWithItWhenTheNameWritesAgain) {
  const Person his = kUnknownRaven;
  const Person next{his.toon, his.handle, 0, 0};
  const PartnerKey his_now = name_key(his, 1);
  auto field_text = [](Story& w) { return w.social().conversation_input->text().toStdString(); };
  Story w;
  play(w, {
              {"a stranger the server cannot place writes as Raven; a line held in his conversation's field",
               [&](Story& w) {
                 w.session->whisper_from(his, "nice game");
                 w.deliver();
                 w.show_list();
                 w.open_row(name_key(his));
                 w.social().conversation_input->set_text(QStringLiteral("ld cased"));
                 w.social().conversation_input->hold_line();
                 w.show_list();
                 EXPECT_EQ(field_text(w), "") << "kept aside with his conversation";
               },
               {{name_key(his), true, 1}},
               std::nullopt},
              {"reconnected; someone the server cannot place writes as Raven; that conversation opened",
               [&](Story& w) {
                 w.reconnect();
                 w.session->whisper_from(next, "guess who");
                 w.deliver();
                 w.show_list();
                 w.open_row(name_key(next));
                 EXPECT_EQ(field_text(w), "") << "his held line is not the next Raven's";
               },
               {{his_now, true, 1, {"nice game"}}, {name_key(next), true, 1, {"guess who"}}},
               name_key(next)},
              {"his conversation opened again",
               [&](Story& w) {
                 w.show_list();
                 w.open_row(his_now);
                 EXPECT_EQ(field_text(w), "ld cased");
                 EXPECT_TRUE(w.social().conversation_input->holds_line());
               },
               {{his_now, true, 1, {"nice game"}}, {name_key(next), true, 1, {"guess who"}}},
               his_now},
          });
}

// A line held in the conversation of someone the server placed only after
// her line went on under her character's name goes with her conversation
// as it becomes hers by account: it is there when she is written to again,
// and never in the conversation of whoever writes under that name after a
// reconnect.
TEST(WhisperReach, ALineHeldForAWriterPlacedLateStaysWithHerAndNotWithTheNamesNextWriter) {
  const Person placed_later = kJuniper;
  const Person next{kJuniper.toon, kUnknownJuniper.handle, 0, 0};
  auto field_text = [](Story& w) { return w.social().conversation_input->text().toStdString(); };
  Story w;
  play(w, {
              {"a stranger writes as Juniper; the server is slow to say who she is, so her line goes on under her "
               "name; a line held in her conversation's field",
               [&](Story& w) {
                 w.session->slow = true;
                 w.session->whisper_from(placed_later, "hello?");
                 w.deliver();
                 w.session->now += 3s;
                 w.session->presence_of(kAlarak);
                 w.deliver();
                 w.show_list();
                 w.open_row(name_key(placed_later));
                 w.social().conversation_input->set_text(QStringLiteral("ld cased"));
                 w.social().conversation_input->hold_line();
                 w.show_list();
               },
               {{name_key(placed_later), true, 1}},
               std::nullopt},
              {"the server places her; her conversation opened",
               [&](Story& w) {
                 w.session->online = {placed_later};
                 w.session->answer_names();
                 w.deliver();
                 w.open_row(kJuniperAccount);
                 EXPECT_EQ(field_text(w), "ld cased") << "her held line is with her";
                 EXPECT_TRUE(w.social().conversation_input->holds_line());
                 w.show_list();
               },
               {{kJuniperAccount, true, 1, {"hello?"}}},
               std::nullopt},
              {"reconnected; someone the server cannot place writes as Juniper; that conversation opened",
               [&](Story& w) {
                 w.reconnect();
                 w.session->whisper_from(next, "who is this");
                 w.deliver();
                 w.show_list();
                 w.open_row(name_key(next));
                 EXPECT_EQ(field_text(w), "") << "her held line is not the next Juniper's";
               },
               {{kJuniperAccount, true, 1, {"hello?"}}, {name_key(next), true, 1, {"who is this"}}},
               name_key(next)},
          });
}

// A line held while the server is asked who wrote it is not lost when the
// connection drops first: it shows, as far as the session placed its
// writer, whether a stranger or a friend on a character she is not listed
// by wrote it.
TEST(WhisperReach, ALineHeldWhenTheConnectionDropsIsShown) {
  struct Case {
    const char* what;
    Person writer;
  };
  for (const Case& c : {Case{"a stranger", kJuniper}, Case{"Kerrigan, from her other character", kQueen}}) {
    SCOPED_TRACE(c.what);
    Story w;
    const Person writer = c.writer;
    play(w, {
                {"Kerrigan is a friend; a line comes while the server is slow; the connection drops; reconnected",
                 [&](Story& w) {
                   kerrigan_listed(w);
                   w.session->slow = true;
                   w.session->whisper_from(writer, "are you there?");
                   w.deliver();
                   EXPECT_TRUE(w.model().social().conversations().empty()) << "held while the server is asked";
                   w.connection_drops();
                   w.deliver();
                   w.reconnect();
                 },
                 {{name_key(writer), true, 1, {"are you there?"}}},
                 std::nullopt},
            });
  }
}

// The server's copy of a reply to a friend on a character not named like
// her names that character; it is the reply already shown, not a line of a
// stranger's.
TEST(WhisperReach, TheServersCopyOfAReplyToAFriendOnAnotherCharacterIsNotAStrangersLine) {
  Story w;
  play(w, {
              {"Kerrigan#2, a friend, is on her character Queen; written to from her row; the server's copy comes",
               [](Story& w) {
                 w.session->presence_of(kQueen);
                 w.session->friends_page({add(account(21), "Kerrigan#2")});
                 w.deliver();
                 w.show_list();
                 w.open_friend("Kerrigan#2");
                 w.reply("good game");
                 w.session->copy_to(kQueen, "good game");
                 w.deliver();
                 w.show_list();
               },
               {{kKerriganKey, false, 1, {"good game"}}},
               std::nullopt,
               {kQueen.presence}},
          });
}

// A reply goes where she is: to the account of a stranger who is on another
// character since the last connection, and to the character a friend wrote
// from while she is online there, not to the one she is listed by.
TEST(WhisperReach, AReplyGoesWhereSheIs) {
  struct Case {
    const char* what;
    std::function<void(Story&)> she_writes;
    PartnerKey key;
    bool mark;
    std::function<void(Story&)> then;
    std::uint32_t reached;
  };
  const Case cases[] = {
      {"a stranger, on another character after a reconnect",
       [](Story& w) {
         w.session->presence_of(kAlarak);
         w.session->whisper_from(kAlarak, "hey");
       },
       kAlarakKey, true,
       [](Story& w) {
         w.reconnect();
         w.session->online = {kMaar};
       },
       kMaar.presence},
      {"a friend listed by her character, offline, writing from her other one",
       [](Story& w) {
         w.session->presence_of(kNova, false);
         w.session->friends_page({add(character(kNova.handle), "Nova#3")});
         w.session->presence_of(kLyra);
         w.session->whisper_from(kLyra, "on my alt");
       },
       kNovaKey, false, [](Story&) {}, kLyra.presence},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Story w;
    play(w, {
                {"she whispers",
                 [&](Story& w) {
                   c.she_writes(w);
                   w.deliver();
                   w.show_list();
                 },
                 {{c.key, c.mark, 1}},
                 std::nullopt},
                {"answered",
                 [&](Story& w) {
                   c.then(w);
                   w.open_row(c.key);
                   w.reply("where are you?");
                 },
                 {{c.key, c.mark, 2}},
                 c.key,
                 {c.reached}},
            });
  }
}

// The server gives a friend's presence id to a stranger and her a new one;
// the user answers her before the window has the session's new list: the
// reply goes to her, not to whoever has her old id.
TEST(WhisperReach, AReplyToAFriendWhoseIdIsAnothersNowGoesToHerWhileTheListLags) {
  Story w;
  play(w, {
              kKerriganWrites,
              {"her id is a stranger's now and she has a new one; answered before the window hears of it",
               [](Story& w) {
                 w.session->presence_of(renumbered(kZagara, kKerrigan.presence));
                 w.session->presence_of(renumbered(kKerrigan, 371));
                 std::vector<chat::ChatEvent> later = w.session->drain();
                 w.reply("before you go");
                 for (chat::ChatEvent& event : later) (void)w.network.events.send(ClientEvent::Chat{std::move(event)});
                 w.deliver();
               },
               {{kKerriganKey, false, 2}},
               kKerriganKey,
               {371}},
          });
}

// A whisper the connection's end overtakes is shown in its conversation
// and told failed there, saying the connection closed: written after the
// session ended but before the window knew, taken by the session as its
// connection broke, or still waiting for its addressee when it dropped.
TEST(WhisperReach, AWhisperTheConnectionsEndOvertakesFailsInItsConversation) {
  struct Case {
    const char* what;
    std::function<void(Story&)> write_and_drop;
  };
  const Case cases[] = {
      {"written after the session ended, before the window knew",
       [](Story& w) {
         w.connection_drops();
         w.write("are you there?");
         w.idle_thread_takes_commands();
       }},
      {"taken by the session as its connection broke",
       [](Story& w) {
         w.write("are you there?");
         w.connection_drops();
         w.deliver();
       }},
      {"waiting for its addressee when the connection dropped",
       [](Story& w) {
         w.reconnect();
         w.open_row(kKerriganKey);
         w.reply("are you there?");
         w.connection_drops();
         w.deliver();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Story w;
    play(w, {
                kKerriganWrites,
                {"the user writes to her as the connection ends; reconnected, her conversation opened",
                 [&](Story& w) {
                   c.write_and_drop(w);
                   w.reconnect();
                   w.open_row(kKerriganKey);
                   EXPECT_EQ(failures_shown(w),
                             std::vector<std::string>{"whisper to Kerrigan#2 failed: the connection closed"});
                 },
                 {{kKerriganKey, false, 2, {"see you tomorrow", "are you there?"}}},
                 kKerriganKey},
            });
  }
}

// Juniper, whom the server could not place, wrote in one connection; in
// the next she is placed: two conversations (the first may have been
// someone else's), whose rows read apart.
TEST(WhisperReach, AConversationUnderANameFromBeforeReadsApartFromTheNamesWriterNow) {
  Story w;
  const Person juniper_then = kUnknownJuniper;
  play(w, {
              {"Juniper, whom the server cannot place, whispers",
               [&](Story& w) {
                 w.session->whisper_from(juniper_then, "hi");
                 w.deliver();
                 w.show_list();
               },
               {{name_key(juniper_then), true, 1}},
               std::nullopt},
              {"reconnected; Juniper, placed now, whispers",
               [](Story& w) {
                 w.reconnect();
                 w.session->presence_of(kJuniper);
                 w.session->whisper_from(kJuniper, "it's me");
                 w.deliver();
                 w.show_list();
                 std::multiset<std::string> titles;
                 for (const app::desktop::SocialItem& item : *w.social().social_items.borrow()) {
                   if (item.kind != app::desktop::SocialItem::Kind::WhisperRow || !item.view) continue;
                   std::vector<app::platform::Label*> labels;
                   friends_test::collect_labels(item.view.data(), labels);
                   if (!labels.empty()) titles.insert(labels.front()->text().toStdString());
                 }
                 EXPECT_EQ(titles,
                           (std::multiset<std::string>{"Juniper (earlier) (not a friend)", "Juniper (not a friend)"}));
               },
               {{name_key(juniper_then), true, 1}, {kJuniperAccount, true, 1}},
               std::nullopt},
          });
}

}  // namespace
