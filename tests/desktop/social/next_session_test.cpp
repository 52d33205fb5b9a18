// What one connection told of people holds in that connection only: a
// character's full name names whoever has it now, and a presence id whoever
// the server numbers so now. A conversation stays with whom it was with, by
// account and character, through a renamed character, a name someone else
// took and renumbered presences: its lines stay where they came, and a
// reply goes to that person or, when nobody can say where they are, fails
// where the user wrote it (the stories of friend_stories.hpp).

#include "friend_stories.hpp"

namespace {

using namespace friend_stories;
using chat::PartnerKey;
using namespace std::chrono_literals;

// Kerrigan (kKerrigan, account 21) after a reconnect, her character (the
// same handle) renamed.
const Person kBlade{{1, 0x5332, 1, "Blade"}, kKerrigan.handle, 322, kKerrigan.account};
// A stranger whose new character has Kerrigan's old name, and his other
// character (kZagara).
const Person kNewKerrigan{{1, 0x5332, 1, "Kerrigan"}, {1, 0x5332, 1, 4404}, 344, 44};
const PartnerKey kNewKerriganKey = PartnerKey::Account{44};

// Kerrigan, a friend, whispers from her character "Kerrigan".
void kerrigan_whispers(Story& w) {
  kerrigan_listed(w);
  w.session->whisper_from(kKerrigan, "see you tomorrow");
  w.deliver();
}

TEST(NextSession, ANameSomeoneElseTookIsHisNotHers) {
  Story w;
  play(w, {
              {"Kerrigan, a friend, whispers from her character Kerrigan; her conversation open",
               [](Story& w) {
                 kerrigan_whispers(w);
                 w.show_list();
                 w.open_row(kKerriganKey);
               },
               {{kKerriganKey, false, 1}},
               kKerriganKey},
              {"reconnected; she writes from her character, renamed Blade",
               [](Story& w) {
                 w.reconnect();
                 w.session->presence_of(kBlade);
                 w.session->friends_page({add(account(21), "Kerrigan#2")});
                 w.session->whisper_from(kBlade, "renamed!");
                 w.deliver();
               },
               {{kKerriganKey, false, 2}},
               std::nullopt},
              {"a stranger whose new character is named Kerrigan whispers",
               [](Story& w) {
                 w.session->presence_of(kNewKerrigan);
                 w.session->whisper_from(kNewKerrigan, "who are you calling?");
                 w.deliver();
               },
               {{kKerriganKey, false, 2, {"see you tomorrow", "renamed!"}},
                {kNewKerriganKey, true, 1, {"who are you calling?"}}},
               std::nullopt},
              {"his conversation answered: to him",
               [](Story& w) {
                 w.open_row(kNewKerriganKey);
                 w.reply("sorry, wrong Kerrigan");
               },
               {{kKerriganKey, false, 2}, {kNewKerriganKey, true, 2}},
               kNewKerriganKey,
               {kNewKerrigan.presence}},
              {"his other character whispers",
               [](Story& w) {
                 w.session->presence_of(kZagara);
                 w.session->whisper_from(kZagara, "no harm done");
                 w.deliver();
               },
               {{kKerriganKey, false, 2}, {kNewKerriganKey, true, 3}},
               kNewKerriganKey},
              {"her conversation answered: to her",
               [](Story& w) {
                 w.open_row(kKerriganKey);
                 w.reply("nice new name");
               },
               {{kKerriganKey, false, 3}, {kNewKerriganKey, true, 3}},
               kKerriganKey,
               {kBlade.presence}},
          });
}

// A stranger wrote as Raven; after a reconnect Kerrigan's character, renamed
// Raven, writes: his line stays his, and hers is hers. Whether or not the
// server placed the stranger, his conversation is his.
TEST(NextSession, ANameAFriendTakesLaterLeavesTheEarlierWritersLinesTheirs) {
  struct Case {
    const char* what;
    Person stranger;
    PartnerKey stranger_key;
  };
  const Case cases[] = {
      {"the server placed the stranger", kRaven, PartnerKey::Account{kRaven.account}},
      {"the server knew no character of that name", kUnknownRaven, PartnerKey::Toon{kUnknownRaven.toon}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Story w;
    const Person stranger = c.stranger;
    const PartnerKey his = c.stranger_key;
    play(w, {
                {"Kerrigan is a friend; a stranger writes as Raven; his conversation open",
                 [&](Story& w) {
                   w.session->presence_of(kKerrigan);
                   w.session->friends_page({add(account(21), "Kerrigan#2")});
                   if (stranger.presence != 0) w.session->presence_of(stranger);
                   w.session->whisper_from(stranger, "nice game");
                   w.deliver();
                   w.show_list();
                   w.open_row(his);
                 },
                 {{his, true, 1}},
                 his},
                {"reconnected; Kerrigan's character, renamed Raven, writes",
                 [](Story& w) {
                   w.reconnect();
                   w.session->presence_of(kRavenKerrigan);
                   w.session->friends_page({add(account(21), "Kerrigan#2")});
                   w.session->whisper_from(kRavenKerrigan, "guess who");
                   w.deliver();
                 },
                 {{his, true, 1, {"nice game"}}, {kKerriganKey, false, 1, {"guess who"}}},
                 std::nullopt},
                {"his conversation opened from its row",
                 [&](Story& w) { w.open_row(his); },
                 {{his, true, 1, {"nice game"}}, {kKerriganKey, false, 1}},
                 his},
                {"answered while the server can find no Raven of his: the line fails where it was written",
                 [&](Story& w) {
                   w.reply("rematch?");
                   // Ten seconds on, the next record gives the whisper up.
                   w.session->now += 11s;
                   w.session->presence_of(kRavenKerrigan);
                   w.deliver();
                   const auto failed = friends_test::labels_starting(w.social().conversation_scroll->document_view(),
                                                                     QStringLiteral("whisper to "));
                   EXPECT_EQ(failed.size(), 1u) << "the failure, under the line";
                 },
                 {{his, true, 2, {"nice game", "rematch?"}}, {kKerriganKey, false, 1}},
                 his},
            });
  }
}

// A friend and a stranger whisper; the connection drops, and the next one's
// server numbers their presences anew, each with the other's old id. Before
// either writes again (and before the friends list comes), the user answers
// each: each answer goes to whom it was written to.
TEST(NextSession, RepliesGoToWhomTheyAnswerWhateverTheServerNumbersThemNow) {
  struct Case {
    const char* what;
    std::function<void(Story&)> next;
    bool her_mark;  // not a friend of whoever signed in
  };
  const Case cases[] = {
      {"after a reconnect", [](Story& w) { w.reconnect(); }, false},
      {"after another account signed in on the login page",
       [](Story& w) {
         w.sign_in_on_login_page();
         w.connected_as(kOtherUser);
       },
       true},
  };
  const Person her_now = renumbered(kKerrigan, kAlarak.presence);
  const Person him_now = renumbered(kAlarak, kKerrigan.presence);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Story w;
    const bool mark = c.her_mark;
    play(w, {
                {"signed in; Kerrigan, a friend, and Alarak, a stranger, whisper",
                 [](Story& w) {
                   w.sign_in_as(kUser);
                   kerrigan_whispers(w);
                   w.session->presence_of(kAlarak);
                   w.session->whisper_from(kAlarak, "hey");
                   w.deliver();
                   w.show_list();
                 },
                 {{kKerriganKey, false, 1}, {kAlarakKey, true, 1}},
                 std::nullopt},
                {"the next connection: their presences renumbered, the list not sent yet",
                 [&](Story& w) {
                   c.next(w);
                   w.session->presence_of(her_now);
                   w.session->presence_of(him_now);
                   w.deliver();
                 },
                 {{kKerriganKey, mark, 1}, {kAlarakKey, true, 1}},
                 std::nullopt},
                {"her conversation answered",
                 [](Story& w) {
                   w.open_row(kKerriganKey);
                   w.reply("welcome back");
                 },
                 {{kKerriganKey, mark, 2}, {kAlarakKey, true, 1}},
                 kKerriganKey,
                 {her_now.presence}},
                {"his conversation answered",
                 [](Story& w) {
                   w.open_row(kAlarakKey);
                   w.reply("and you?");
                 },
                 {{kKerriganKey, mark, 2}, {kAlarakKey, true, 2}},
                 kAlarakKey,
                 {him_now.presence}},
            });
  }
}

// A stranger the next connection's server can place only when asked: the
// answer goes to him once the server names his presence.
TEST(NextSession, AReplyToSomeoneNotSeenInTheNewConnectionWaitsForHisPresence) {
  Story w;
  const Person him_now = renumbered(kAlarak, 371);
  play(w, {
              {"Alarak, a stranger, whispers",
               [](Story& w) {
                 w.session->presence_of(kAlarak);
                 w.session->whisper_from(kAlarak, "hey");
                 w.deliver();
                 w.show_list();
                 w.open_row(kAlarakKey);
               },
               {{kAlarakKey, true, 1}},
               kAlarakKey},
              {"reconnected; Kerrigan now has his old presence id; he is answered",
               [&](Story& w) {
                 w.reconnect();
                 w.session->presence_of(renumbered(kKerrigan, kAlarak.presence));
                 w.session->online = {him_now};
                 w.deliver();
                 w.open_row(kAlarakKey);
                 w.reply("still there?");
               },
               {{kAlarakKey, true, 2}},
               kAlarakKey,
               {him_now.presence}},
          });
}

// Within one connection the server numbers someone else with the id it gave
// a whisperer, who is back under a new one: a reply in his conversation
// goes to him, whether he was a stranger all along or a friend the user
// has just removed.
TEST(NextSession, AReplyFollowsHimWhenTheServerGivesHisIdToAnotherInTheSameConnection) {
  struct Case {
    const char* what;
    Person writer;
    PartnerKey key;
    std::vector<native::model::FriendUpdate> listed;
    std::vector<native::model::FriendUpdate> unlisted;
  };
  const Case cases[] = {
      {"a stranger", kAlarak, kAlarakKey, {}, {}},
      {"a friend the user removed", kKerrigan, kKerriganKey, {add(account(21), "Kerrigan#2")}, {remove(account(21))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Story w;
    const Person writer = c.writer;
    const PartnerKey key = c.key;
    const Person back = renumbered(writer, 371);
    const Person zagara_on_his_id = renumbered(kZagara, writer.presence);
    play(w, {
                {"he whispers; his conversation open, then no friend of the user's",
                 [&](Story& w) {
                   w.session->presence_of(writer);
                   if (!c.listed.empty()) w.session->friends_page(c.listed);
                   w.session->whisper_from(writer, "hey");
                   w.deliver();
                   w.show_list();
                   w.open_row(key);
                   if (!c.unlisted.empty()) w.session->friends_page(c.unlisted);
                   w.deliver();
                 },
                 {{key, true, 1}},
                 key},
                {"the same connection: Zagara numbered with his id, he with a new one; he is answered",
                 [&](Story& w) {
                   w.session->presence_of(zagara_on_his_id);
                   w.session->presence_of(back);
                   w.deliver();
                   w.reply("still there?");
                 },
                 {{key, true, 2, {"hey", "still there?"}}},
                 key,
                 {back.presence}},
            });
  }
}

// Lines held for the last account, in Kerrigan's conversation and in the
// composer: a reconnect or the same account's sign-in keeps them; another
// account, or one the service does not name, signing in on the login page
// finds neither, as after a sign-out.
TEST(NextSession, LinesHeldForTheLastAccountAreNotTheNextAccounts) {
  struct Case {
    const char* what;
    std::function<void(Story&)> next;
    bool kept;
  };
  const Case cases[] = {
      {"after a reconnect", [](Story& w) { w.reconnect(); }, true},
      {"after the same account signed in on the login page",
       [](Story& w) {
         w.sign_in_on_login_page();
         w.connected_as(kUser);
       },
       true},
      {"after another account signed in on the login page",
       [](Story& w) {
         w.sign_in_on_login_page();
         w.connected_as(kOtherUser);
       },
       false},
      {"after an account the service does not name signed in on the login page",
       [](Story& w) {
         w.sign_in_on_login_page();
         w.connected_as(std::nullopt);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Story w;
    w.sign_in_as(kUser);
    kerrigan_whispers(w);
    w.show_list();
    w.open_row(kKerriganKey);
    app::platform::TextField& field = *w.social().conversation_input.get();
    field.set_text(QStringLiteral("ld cased"));
    field.hold_line();
    w.show_list();
    app::platform::TextField& composer = *w.delegate->chat().composer.get();
    composer.set_text(QStringLiteral("hello world"));
    composer.hold_line();

    c.next(w);
    w.show_list();
    w.open_row(kKerriganKey);
    EXPECT_EQ(field.text().toStdString(), c.kept ? "ld cased" : "") << "her conversation's field";
    EXPECT_EQ(field.holds_line(), c.kept);
    EXPECT_EQ(composer.text().toStdString(), c.kept ? "hello world" : "") << "the composer";
    EXPECT_EQ(composer.holds_line(), c.kept);
  }
}

}  // namespace
