// A friend reads as a friend at every moment, and a stranger as a stranger:
// whom a conversation is with, and whether the window marks them
// " (not a friend)", follow the friends list as it is now. Each story runs
// the real chat session over its record seam (the server's records in, its
// events through the event channel and the pump into the launched window)
// and reads, after every step, the mark as drawn wherever it shows: the
// whisper rows, and in the open conversation its title, its partner's run
// headers and the line of an empty conversation. A conversation is with a
// person: whatever identity her lines came under, she has one, and a sign-in
// keeps her a friend until it is known to be another account's.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/connection/web_login_request.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/model/social_rules.hpp"
#include "friends_fixture.hpp"
#include "page_server.hpp"
#include "seam_session.hpp"
#include "test_pki.hpp"

namespace {

using app::connection::ClientEvent;
using app::connection::ConnectionStage;
using app::connection::SignedInAccount;
using chat::ChatEvent;
using chat::PartnerKey;
using native::model::IncomingKind;
using native::model::make_incoming;
using native::model::ToonFullName;
using native::model::ToonHandle;
namespace routes = native::stream::routes;

const QString kMark = QStringLiteral(" (not a friend)");

// Someone who whispers: the character they write from, the handle the
// server resolves it to, and their presence, which names their account.
struct Person {
  ToonFullName toon;
  ToonHandle handle;
  std::uint32_t presence;
  std::uint32_t account;
};

const Person kKerrigan{{1, 0x5332, 1, "Kerrigan"}, {1, 0x5332, 1, 2101}, 321, 21};
// Listed by her character; her presence names account 99.
const Person kNova{{1, 0x5332, 1, "Nova"}, {1, 0x5332, 1, 7001}, 307, 99};
// Artanis (account 5) and Zeratul, whose listed name differs from hers only
// in case (account 6), writing from his character "Zeratul".
const Person kZeratul{{1, 0x5332, 1, "Zeratul"}, {1, 0x5332, 1, 6006}, 306, 6};
// A stranger first, then befriended by her character.
const Person kJuniper{{1, 0x5332, 1, "Juniper"}, {1, 0x5332, 1, 3001}, 331, 77};

// The Battle.net accounts the user signs in as.
constexpr SignedInAccount kUser{0x0200000000000001, 0x51};
constexpr SignedInAccount kOtherUser{0x0200000000000001, 0x52};

native::model::FriendUpdate add(native::model::FriendIdentity identity, std::string name) {
  native::model::FriendEntry entry;
  entry.identity = identity;
  entry.display_name = std::move(name);
  return {native::model::FriendOperation::Add, std::move(entry)};
}
native::model::FriendUpdate remove(native::model::FriendIdentity identity) {
  native::model::FriendEntry entry;
  entry.identity = identity;
  return {native::model::FriendOperation::Remove, std::move(entry)};
}
native::model::FriendAccount account(std::uint32_t id) { return {id}; }
native::model::FriendCharacter character(const ToonHandle& h) { return {h.program_id, h.region, h.realm, h.id}; }

// One connection's chat session over its record seam, the server answering
// what it is asked about the people above.
struct Session : desktop_test::SeamSession {
  // Every record waiting read, and every event the session gave; a name the
  // session asks about is answered with that person's handle.
  std::vector<ChatEvent> drain() {
    return SeamSession::drain([this] {
      for (const auto& route : script->take_routes()) {
        if (route != routes::kResolveToonName || !asked_) continue;
        answer(*asked_);
        asked_ = nullptr;
      }
    });
  }

  void presence_of(const Person& p) {
    script->push(routes::kPresenceUpdate, make_incoming<IncomingKind::PresenceUpdate>(peers::presence_update_of(
                                              {.local = p.presence, .account = p.account, .toon = p.handle})));
  }
  void friends_page(std::vector<native::model::FriendUpdate> updates) {
    script->push(routes::kFriendsList,
                 make_incoming<IncomingKind::Friends>(native::model::FriendsPage{std::move(updates), true}));
  }
  void whisper_from(const Person& p, const char* text) {
    asked_ = &p;
    script->push(routes::kWhisper, make_incoming<IncomingKind::ChatWhisper>(native::model::ChatWhisper{p.toon, text}));
  }

 private:
  void answer(const Person& p) {
    script->push(routes::kResolveToonName,
                 make_incoming<IncomingKind::ToonNameResolved>(native::model::ToonNameResolved{p.toon, 0, p.handle}));
  }
  const Person* asked_ = nullptr;
};

// The launched window, signed in, fed by one session after another.
struct Story : friends_test::Social {
  std::optional<Session> session{std::in_place};
  // The login page: its address redirects at once to the ticket.
  peers::web::PageServer pages{
      [](const peers::web::Request&) { return peers::web::redirect("http://localhost:0/?ST=ST-story"); },
      peers::game_service::TestPki::instance().trusted_server()};

  // What the server sent so far reaches the window.
  void deliver() {
    for (ChatEvent& event : session->drain()) (void)network.events.send(ClientEvent::Chat{std::move(event)});
    delegate->pump().tick();
    desktop_test::settle();
  }
  // The user signs in as `account` (the connection drops first).
  void sign_in_as(SignedInAccount account) {
    stage(ConnectionStage::Offline);
    session.emplace();
    stage(ConnectionStage::SigningIn);
    connected_as(account);
  }
  void stage(ConnectionStage s, std::optional<SignedInAccount> account = std::nullopt) {
    (void)network.events.send(ClientEvent::Stage{s, account});
    delegate->pump().tick();
  }
  // The new session is up as `account`'s (its friends list not sent yet);
  // the panel is opened again, as the user opens it.
  void connected_as(std::optional<SignedInAccount> account) {
    stage(ConnectionStage::FindingGame, account);
    for (ConnectionStage s : {ConnectionStage::Connecting, ConnectionStage::JoiningChat}) stage(s);
    deliver();
    stage(ConnectionStage::Connected);
    delegate->connection().finish_transition();
    desktop_test::settle();
    (void)commands();
    delegate->social().toggle_friends();
    desktop_test::settle();
  }
  // The connection drops; the user reconnects and the new session asks for
  // a sign-in on the login page, where whoever it is signs in: the page is
  // loaded and answers with its ticket. Whose sign-in it is, is not known
  // yet.
  void sign_in_on_login_page() {
    stage(ConnectionStage::Offline);
    session.emplace();
    stage(ConnectionStage::SigningIn);
    app::connection::EventSender events = network.events;
    const std::string url = "https://localhost:" + std::to_string(pages.port()) + "/ticket";
    auto asked = std::async(std::launch::async, [events, url]() mutable {
      return app::connection::request_web_login(events, {url, "localhost"});
    });
    ASSERT_TRUE(desktop_test::spin_until(
        [&] {
          delegate->pump().tick();
          return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        },
        3000))
        << "the login page answers";
    const auto ticket = asked.get();
    ASSERT_TRUE(ticket) << ticket.error().text();
  }
  // The connection drops; the user reconnects from the warning and the new
  // session is up (its friends list not sent yet); the panel is opened
  // again, as the user opens it.
  void reconnect() {
    stage(ConnectionStage::Offline);
    session.emplace();
    for (ConnectionStage s : {ConnectionStage::SigningIn, ConnectionStage::FindingGame, ConnectionStage::Connecting,
                              ConnectionStage::JoiningChat})
      stage(s);
    deliver();
    stage(ConnectionStage::Connected);
    delegate->connection().finish_transition();
    desktop_test::settle();
    (void)commands();
    delegate->social().toggle_friends();
    desktop_test::settle();
  }
  // The panel shows, on its list.
  void show_list() {
    if (!open(app::desktop::OverlayKind::Friends)) delegate->social().toggle_friends();
    delegate->social().close_conversation();
    desktop_test::settle();
  }
  // Opens the conversation with `key` from its whisper row.
  void open_row(const PartnerKey& key) {
    const chat::WhisperPartner* partner = model().social().conversation_partner(key);
    ASSERT_NE(partner, nullptr);
    delegate->social().open_conversation(chat::WhisperPartner(*partner));
    desktop_test::settle();
  }
  // Opens the conversation with the friend listed as `name`, as her row does.
  void open_friend(const std::string& name) {
    for (const chat::ChatFriend& f : model().social().friends()) {
      if (f.name != name) continue;
      delegate->social().open_conversation({f.key, f.name, std::nullopt, f.avatar, f.presence_state});
      desktop_test::settle();
      return;
    }
    ADD_FAILURE() << "no friend " << name;
  }
};

// What a step leaves: each conversation the window has (its partner,
// whether they are marked, how many lines it holds) and the one on screen.
struct Conversation {
  PartnerKey with;
  bool marked;
  std::size_t lines;
  // When given, the lines' texts, in order.
  std::vector<std::string> texts = {};
};
struct Step {
  const char* what;
  std::function<void(Story&)> act;
  std::vector<Conversation> conversations;
  std::optional<PartnerKey> open;
};

// The texts that name the partner in the open conversation: its title, its
// partner's run headers (the lines and the user's own headers apart), and
// the line of an empty conversation.
std::vector<QString> partner_texts(Story& w, const std::set<QString>& bodies) {
  std::vector<QString> out{w.social().conversation_name->text()};
  for (app::platform::Label* label :
       friends_test::labels_starting(w.social().conversation_scroll->document_view(), {})) {
    const QString text = label->text();
    if (bodies.contains(text) || text.startsWith(QStringLiteral("You   "))) continue;
    out.push_back(text);
  }
  return out;
}

void play(Story& w, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act(w);
    desktop_test::settle();
    ASSERT_TRUE(w.open(app::desktop::OverlayKind::Friends));
    const app::desktop::SocialModel& social = w.model().social();

    // The rows, as drawn: one per conversation that has lines, each marked
    // exactly when its partner is not a friend now.
    std::map<PartnerKey, const Conversation*> expected;
    for (const Conversation& c : step.conversations)
      if (c.lines > 0) expected[c.with] = &c;
    const std::vector<PartnerKey> row_keys = *w.social().whisper_row_keys.borrow();
    std::vector<std::string> drawn_keys;
    for (const PartnerKey& key : row_keys) drawn_keys.push_back(app::desktop::describe_key(key));
    std::vector<std::string> expected_keys;
    for (const auto& [key, c] : expected) expected_keys.push_back(app::desktop::describe_key(key));
    std::sort(drawn_keys.begin(), drawn_keys.end());
    std::sort(expected_keys.begin(), expected_keys.end());
    EXPECT_EQ(drawn_keys, expected_keys) << "the conversations with rows";
    std::set<PartnerKey> rows_read;
    for (const app::desktop::SocialItem& item : *w.social().social_items.borrow()) {
      if (item.kind != app::desktop::SocialItem::Kind::WhisperRow || !item.view) continue;
      const PartnerKey& key = row_keys.at(item.index);
      const auto c = expected.find(key);
      if (c == expected.end()) continue;
      std::vector<app::platform::Label*> labels;
      friends_test::collect_labels(item.view.data(), labels);
      ASSERT_FALSE(labels.empty());
      EXPECT_EQ(labels.front()->text().endsWith(kMark), c->second->marked)
          << "the row of " << app::desktop::describe_key(key) << " reads " << labels.front()->text().toStdString();
      rows_read.insert(key);
    }
    EXPECT_EQ(rows_read.size(), expected.size()) << "every row drawn";
    for (const Conversation& c : step.conversations) {
      const auto lines = social.conversations().find(c.with);
      EXPECT_EQ(lines == social.conversations().end() ? 0 : lines->second.size(), c.lines)
          << "the lines with " << app::desktop::describe_key(c.with);
      if (c.texts.empty() || lines == social.conversations().end()) continue;
      std::vector<std::string> texts;
      for (const auto& line : lines->second) texts.push_back(line.text);
      EXPECT_EQ(texts, c.texts) << "the lines with " << app::desktop::describe_key(c.with);
    }

    // The open conversation, as drawn.
    const auto described = [](const std::optional<PartnerKey>& key) {
      return key ? app::desktop::describe_key(*key) : std::string("(the list)");
    };
    EXPECT_EQ(described(social.open_conversation()), described(step.open)) << "the conversation on screen";
    if (!step.open || social.open_conversation() != step.open) continue;
    const auto c = std::find_if(step.conversations.begin(), step.conversations.end(),
                                [&](const Conversation& c) { return c.with == *step.open; });
    ASSERT_NE(c, step.conversations.end());
    std::set<QString> bodies;
    if (const auto lines = social.conversations().find(*step.open); lines != social.conversations().end())
      for (const auto& line : lines->second) bodies.insert(QString::fromStdString(line.text));
    const std::vector<QString> named = partner_texts(w, bodies);
    EXPECT_GE(named.size(), 2u) << "the title, and a run header or the empty conversation's line";
    for (const QString& text : named)
      EXPECT_EQ(text.contains(kMark), c->marked) << "the open conversation reads " << text.toStdString();
  }
}

const PartnerKey kKerriganKey = PartnerKey::Account{kKerrigan.account};

TEST(FriendMark, BefriendedAndUnfriendedWhileHerConversationIsOpen) {
  Story w;
  play(w, {
              {"a friend; her conversation opened from the list, empty",
               [](Story& w) {
                 w.session->presence_of(kKerrigan);
                 w.session->friends_page({add(account(21), "Kerrigan#2")});
                 w.deliver();
                 w.show_list();
                 w.open_friend("Kerrigan#2");
               },
               {{kKerriganKey, false, 0}},
               kKerriganKey},
              {"she leaves the list",
               [](Story& w) {
                 w.session->friends_page({remove(account(21))});
                 w.deliver();
               },
               {{kKerriganKey, true, 0}},
               kKerriganKey},
              {"she whispers, a stranger now",
               [](Story& w) {
                 w.session->whisper_from(kKerrigan, "still there?");
                 w.deliver();
               },
               {{kKerriganKey, true, 1}},
               kKerriganKey},
              {"befriended again",
               [](Story& w) {
                 w.session->friends_page({add(account(21), "Kerrigan#2")});
                 w.deliver();
               },
               {{kKerriganKey, false, 1}},
               kKerriganKey},
              {"she writes as a friend",
               [](Story& w) {
                 w.session->whisper_from(kKerrigan, "good to be back");
                 w.deliver();
               },
               {{kKerriganKey, false, 2}},
               kKerriganKey},
              {"unfriended",
               [](Story& w) {
                 w.session->friends_page({remove(account(21))});
                 w.deliver();
               },
               {{kKerriganKey, true, 2}},
               kKerriganKey},
          });
}

TEST(FriendMark, AFriendStaysAFriendAcrossAReconnect) {
  Story w;
  play(w, {
              {"a friend whispers; her conversation open",
               [](Story& w) {
                 w.session->presence_of(kKerrigan);
                 w.session->friends_page({add(account(21), "Kerrigan#2")});
                 w.session->whisper_from(kKerrigan, "ready?");
                 w.deliver();
                 w.show_list();
                 w.open_row(kKerriganKey);
               },
               {{kKerriganKey, false, 1}},
               kKerriganKey},
              {"the connection dropped and came back; the new session's list not yet sent",
               [](Story& w) {
                 w.reconnect();
                 w.open_row(kKerriganKey);
               },
               {{kKerriganKey, false, 1}},
               kKerriganKey},
              {"she whispers before the list comes",
               [](Story& w) {
                 w.session->presence_of(kKerrigan);
                 w.session->whisper_from(kKerrigan, "lost you for a moment");
                 w.deliver();
               },
               {{kKerriganKey, false, 2}},
               kKerriganKey},
              {"the new session's list arrives",
               [](Story& w) {
                 w.session->friends_page({add(account(21), "Kerrigan#2")});
                 w.deliver();
               },
               {{kKerriganKey, false, 2}},
               kKerriganKey},
              {"again, and this time the new list no longer names her",
               [](Story& w) {
                 w.reconnect();
                 w.open_row(kKerriganKey);
                 w.session->friends_page({add(account(5), "Artanis#1")});
                 w.deliver();
               },
               {{kKerriganKey, true, 2}},
               kKerriganKey},
          });
}

const PartnerKey kNovaKey = PartnerKey::Character{kNova.handle};

TEST(FriendMark, AFriendListedByCharacterIsOneConversationWhateverAccountHerPresenceNames) {
  Story w;
  play(w, {
              {"listed by her character, she whispers from it; her presence names her account",
               [](Story& w) {
                 w.session->presence_of(kNova);
                 w.session->friends_page({add(character(kNova.handle), "Nova#3")});
                 w.session->whisper_from(kNova, "on the way");
                 w.deliver();
                 w.show_list();
               },
               {{kNovaKey, false, 1}},
               std::nullopt},
              {"opened from the list", [](Story& w) { w.open_friend("Nova#3"); }, {{kNovaKey, false, 1}}, kNovaKey},
              {"she whispers again",
               [](Story& w) {
                 w.session->whisper_from(kNova, "two minutes");
                 w.deliver();
               },
               {{kNovaKey, false, 2}},
               kNovaKey},
          });
}

const PartnerKey kArtanisKey = PartnerKey::Account{5};
const PartnerKey kZeratulKey = PartnerKey::Account{kZeratul.account};

TEST(FriendMark, AFormerFriendMergedByCaseWhispersInAConversationOfHisOwn) {
  Story w;
  play(w, {
              {"two friends whose names differ in case are one; he whispers",
               [](Story& w) {
                 w.session->presence_of(kZeratul);
                 w.session->friends_page({add(account(5), "Artanis#1"), add(account(6), "ARTANIS#1")});
                 w.session->whisper_from(kZeratul, "it's me");
                 w.deliver();
                 w.show_list();
                 w.open_row(kArtanisKey);
               },
               {{kArtanisKey, false, 1}},
               kArtanisKey},
              {"he leaves the list and whispers again",
               [](Story& w) {
                 w.session->friends_page({remove(account(6))});
                 w.session->whisper_from(kZeratul, "not anymore");
                 w.deliver();
               },
               {{kArtanisKey, false, 1}, {kZeratulKey, true, 1}},
               kArtanisKey},
              {"his conversation opened",
               [](Story& w) { w.open_row(kZeratulKey); },
               {{kArtanisKey, false, 1}, {kZeratulKey, true, 1}},
               kZeratulKey},
          });
}

const PartnerKey kJuniperAccount = PartnerKey::Account{kJuniper.account};
const PartnerKey kJuniperKey = PartnerKey::Character{kJuniper.handle};

TEST(FriendMark, AStrangerBefriendedByHerCharacterIsOneConversationWithHerEarlierLines) {
  Story w;
  play(w, {
              {"a stranger whispers; her presence names her account; her conversation open",
               [](Story& w) {
                 w.session->presence_of(kJuniper);
                 w.session->whisper_from(kJuniper, "hello?");
                 w.deliver();
                 w.show_list();
                 w.open_row(kJuniperAccount);
               },
               {{kJuniperAccount, true, 1}},
               kJuniperAccount},
              {"the user adds her by her character",
               [](Story& w) {
                 w.session->friends_page({add(character(kJuniper.handle), "Juniper#4")});
                 w.deliver();
               },
               {{kJuniperKey, false, 1, {"hello?"}}, {kJuniperAccount, false, 0}},
               kJuniperKey},
              {"she whispers again",
               [](Story& w) {
                 w.session->whisper_from(kJuniper, "thanks for the add");
                 w.deliver();
               },
               {{kJuniperKey, false, 2, {"hello?", "thanks for the add"}}, {kJuniperAccount, false, 0}},
               kJuniperKey},
              {"opened from her friend row",
               [](Story& w) {
                 w.show_list();
                 w.open_friend("Juniper#4");
               },
               {{kJuniperKey, false, 2, {"hello?", "thanks for the add"}}, {kJuniperAccount, false, 0}},
               kJuniperKey},
          });
}

TEST(FriendMark, TheSecondOfTwoFriendsMergedByCaseBringsHisConversationFromBefore) {
  Story w;
  play(w, {
              {"he whispers while a stranger; his conversation open",
               [](Story& w) {
                 w.session->presence_of(kZeratul);
                 w.session->whisper_from(kZeratul, "anyone there?");
                 w.deliver();
                 w.show_list();
                 w.open_row(kZeratulKey);
               },
               {{kZeratulKey, true, 1}},
               kZeratulKey},
              {"the list names him after Artanis, in other letter case: one entry",
               [](Story& w) {
                 w.session->friends_page({add(account(5), "Artanis#1"), add(account(6), "ARTANIS#1")});
                 w.deliver();
               },
               {{kArtanisKey, false, 1, {"anyone there?"}}, {kZeratulKey, false, 0}},
               kArtanisKey},
              {"he whispers again",
               [](Story& w) {
                 w.session->whisper_from(kZeratul, "found you");
                 w.deliver();
               },
               {{kArtanisKey, false, 2, {"anyone there?", "found you"}}, {kZeratulKey, false, 0}},
               kArtanisKey},
              {"opened from the entry's friend row",
               [](Story& w) {
                 w.show_list();
                 w.open_friend("Artanis#1");
               },
               {{kArtanisKey, false, 2, {"anyone there?", "found you"}}, {kZeratulKey, false, 0}},
               kArtanisKey},
          });
}

// Signed in as the user, a friend whispers and her conversation is open.
const Step kAFriendWhispers{"signed in; a friend whispers; her conversation open",
                            [](Story& w) {
                              w.sign_in_as(kUser);
                              w.session->presence_of(kKerrigan);
                              w.session->friends_page({add(account(21), "Kerrigan#2")});
                              w.session->whisper_from(kKerrigan, "ready?");
                              w.deliver();
                              w.show_list();
                              w.open_row(kKerriganKey);
                            },
                            {{kKerriganKey, false, 1}},
                            kKerriganKey};

// Nobody is known to have signed in on the page yet: the list stands.
void still_her_friend(Story& w) {
  EXPECT_FALSE(w.model().social().conversation_not_a_friend(kKerriganKey)) << "while the page signs in";
  EXPECT_EQ(w.model().social().friends().size(), 1u);
}

TEST(FriendMark, TheSameAccountSigningInAgainOnTheLoginPageKeepsHerAFriend) {
  Story w;
  play(w, {
              kAFriendWhispers,
              {"the connection dropped; the user signs in again on the login page; connected, the list not yet sent",
               [](Story& w) {
                 w.sign_in_on_login_page();
                 still_her_friend(w);
                 w.connected_as(kUser);
                 still_her_friend(w);
                 w.open_row(kKerriganKey);
               },
               {{kKerriganKey, false, 1}},
               kKerriganKey},
              {"she whispers before the list comes",
               [](Story& w) {
                 w.session->presence_of(kKerrigan);
                 w.session->whisper_from(kKerrigan, "back again");
                 w.deliver();
               },
               {{kKerriganKey, false, 2}},
               kKerriganKey},
              {"the new session's list arrives",
               [](Story& w) {
                 w.session->friends_page({add(account(21), "Kerrigan#2")});
                 w.deliver();
               },
               {{kKerriganKey, false, 2}},
               kKerriganKey},
          });
}

TEST(FriendMark, AnotherAccountSigningInOnTheLoginPageForgetsTheLastOnesFriends) {
  Story w;
  play(w, {
              kAFriendWhispers,
              {"the connection dropped; another account signs in on the login page; connected",
               [](Story& w) {
                 w.sign_in_on_login_page();
                 still_her_friend(w);
                 w.connected_as(kOtherUser);
                 EXPECT_TRUE(w.model().social().friends().empty()) << "the last account's friends";
                 EXPECT_TRUE(w.model().social().blocked_accounts().empty());
                 w.open_row(kKerriganKey);
               },
               {{kKerriganKey, true, 1}},
               kKerriganKey},
              {"its own list arrives, without her",
               [](Story& w) {
                 w.session->friends_page({add(account(5), "Artanis#1")});
                 w.deliver();
               },
               {{kKerriganKey, true, 1}},
               kKerriganKey},
          });
}

}  // namespace
