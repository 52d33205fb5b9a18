#pragma once

// Stories of friends and strangers told through the real chat session over
// its record seam: the server's records in, its events through the event
// channel and the pump into the launched window, a login page on loopback
// for a sign-in. After every step a story reads each conversation the window
// has, whether its partner is marked " (not a friend)" wherever the mark
// shows (the whisper rows, and in the open conversation its title, its
// partner's run headers and the line of an empty conversation), the one on
// screen, and whom the whispers the user wrote in the step went to.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/connection/client_command.hpp"
#include "app/connection/network_thread.hpp"
#include "app/connection/session_loop.hpp"
#include "app/connection/web_login_request.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/model/social_rules.hpp"
#include "friends_fixture.hpp"
#include "page_server.hpp"
#include "native/stream/record_route.hpp"
#include "seam_session.hpp"
#include "social_request_readers.hpp"
#include "test_pki.hpp"

namespace friend_stories {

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

inline const QString kMark = QStringLiteral(" (not a friend)");

// Someone who whispers: the character they write from, the handle the
// server resolves it to, and their presence, which names their account.
struct Person {
  ToonFullName toon;
  ToonHandle handle;
  std::uint32_t presence;
  std::uint32_t account;
};

inline const Person kKerrigan{{1, 0x5332, 1, "Kerrigan"}, {1, 0x5332, 1, 2101}, 321, 21};
// Listed by her character; her presence names account 99.
inline const Person kNova{{1, 0x5332, 1, "Nova"}, {1, 0x5332, 1, 7001}, 307, 99};
// Artanis (account 5) and Zeratul, whose listed name differs from hers only
// in case (account 6), writing from his character "Zeratul".
inline const Person kZeratul{{1, 0x5332, 1, "Zeratul"}, {1, 0x5332, 1, 6006}, 306, 6};
// A stranger first, then befriended by her character.
inline const Person kJuniper{{1, 0x5332, 1, "Juniper"}, {1, 0x5332, 1, 3001}, 331, 77};

// A stranger who writes as Raven, and Kerrigan once her character is
// renamed Raven after a reconnect; a Raven the server knows no character of
// (no handle, no presence).
inline const Person kRaven{{1, 0x5332, 1, "Raven"}, {1, 0x5332, 1, 5505}, 355, 55};
inline const Person kRavenKerrigan{{1, 0x5332, 1, "Raven"}, kKerrigan.handle, 356, kKerrigan.account};
inline const Person kUnknownRaven{{1, 0x5332, 1, "Raven"}, {1, 0x5332, 1, 0}, 0, 0};
// Strangers: one who writes in the same connection as Kerrigan, and one
// on the same account as a stranger with Kerrigan's old name.
inline const Person kAlarak{{1, 0x5332, 1, "Alarak"}, {1, 0x5332, 1, 6601}, 361, 66};
inline const Person kZagara{{1, 0x5332, 1, "Zagara"}, {1, 0x5332, 1, 4405}, 345, 44};

// The same person as the server numbers her presence anew.
inline Person renumbered(Person p, std::uint32_t presence) {
  p.presence = presence;
  return p;
}

// The Battle.net accounts the user signs in as.
inline constexpr SignedInAccount kUser{0x0200000000000001, 0x51};
inline constexpr SignedInAccount kOtherUser{0x0200000000000001, 0x52};

inline native::model::FriendUpdate add(native::model::FriendIdentity identity, std::string name) {
  native::model::FriendEntry entry;
  entry.identity = identity;
  entry.display_name = std::move(name);
  return {native::model::FriendOperation::Add, std::move(entry)};
}
inline native::model::FriendUpdate remove(native::model::FriendIdentity identity) {
  native::model::FriendEntry entry;
  entry.identity = identity;
  return {native::model::FriendOperation::Remove, std::move(entry)};
}
inline native::model::FriendAccount account(std::uint32_t id) { return {id}; }
inline native::model::FriendCharacter character(const ToonHandle& h) { return {h.program_id, h.region, h.realm, h.id}; }

// One connection's chat session over its record seam, the server answering
// what it is asked about the people above.
struct Session : desktop_test::SeamSession {
  // The people whose presence the server gives when the session asks for a
  // character's presence (it answers with all of them).
  std::vector<Person> online;

  // Every record waiting read, and every event the session gave; a name the
  // session asks about is answered with that person's handle, and the
  // presence ids the session whispered to are noted.
  std::vector<ChatEvent> drain() {
    return SeamSession::drain([this] { heard(); });
  }
  // The presence ids the whispers written since the last call went to.
  std::vector<std::uint32_t> take_whispered() { return std::exchange(whispered_, {}); }

  void presence_of(const Person& p, bool online = true) {
    script->push(routes::kPresenceUpdate,
                 make_incoming<IncomingKind::PresenceUpdate>(peers::presence_update_of(
                     {.local = p.presence, .account = p.account, .toon = p.handle, .online = online})));
  }
  void friends_page(std::vector<native::model::FriendUpdate> updates) {
    script->push(routes::kFriendsList,
                 make_incoming<IncomingKind::Friends>(native::model::FriendsPage{std::move(updates), true}));
  }
  void whisper_from(const Person& p, const char* text) {
    asked_ = &p;
    script->push(routes::kWhisper, make_incoming<IncomingKind::ChatWhisper>(native::model::ChatWhisper{p.toon, text}));
  }
  // The server's copy of a whisper of the user's, naming the character it
  // went to.
  void copy_to(const Person& p, const char* text) {
    script->push(routes::kWhisperEcho,
                 make_incoming<IncomingKind::ChatWhisperEcho>(native::model::ChatWhisper{p.toon, text}));
  }
  // While set, the server answers no question about a name until
  // answer_names: a slow server.
  bool slow = false;
  void answer_names() {
    for (const Person* p : std::exchange(unanswered_, {})) answer(*p);
  }

 private:
  // What the session wrote, as the server reads it.
  void heard() {
    for (const chat_test::Bytes& record : std::exchange(script->sent, {})) {
      const auto route = native::stream::routing_header(record);
      ASSERT_TRUE(route && route->slot) << "a record without a slot was written";
      const native::stream::Route at{*route->slot, route->command};
      if (at == routes::kWhisper) {
        bsn::BitReader reader(record);
        const auto whisper = peers::read_whisper(reader);
        ASSERT_TRUE(whisper) << whisper.error().message();
        ASSERT_EQ(whisper->tag, 0) << "a whisper goes to a presence";
        whispered_.push_back(whisper->id);
      } else if (at == routes::kResolveToonName && asked_) {
        if (slow)
          unanswered_.push_back(std::exchange(asked_, nullptr));
        else
          answer(*std::exchange(asked_, nullptr));
      } else if (at == routes::kTemporaryPresence) {
        for (const Person& p : online) presence_of(p);
      }
    }
  }
  void answer(const Person& p) {
    // A name the server does not know has no handle.
    if (p.handle.id == 0) {
      script->push(routes::kResolveToonName,
                   make_incoming<IncomingKind::ToonNameResolved>(native::model::ToonNameResolved{p.toon, 1, {}}));
      return;
    }
    script->push(routes::kResolveToonName,
                 make_incoming<IncomingKind::ToonNameResolved>(native::model::ToonNameResolved{p.toon, 0, p.handle}));
  }
  const Person* asked_ = nullptr;
  std::vector<const Person*> unanswered_;
  std::vector<std::uint32_t> whispered_;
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
  // The user writes `text` in the open conversation and sends it; the
  // session takes the command, if the window sent one, as its connected
  // loop does, and what the server then hears and answers reaches the
  // window.
  void reply(const std::string& text) {
    social().conversation_input->set_text(QString::fromStdString(text));
    delegate->social().send_conversation_message();
    std::vector<app::connection::ClientCommand> sent = commands();
    ASSERT_LE(sent.size(), 1u) << "one whisper at most";
    for (app::connection::ClientCommand& command : sent) {
      auto* whisper = std::get_if<app::connection::ClientCommand::SendWhisper>(&command.value);
      ASSERT_NE(whisper, nullptr);
      const auto taken = session->chat->send_whisper(std::move(whisper->target), whisper->peer, whisper->text);
      ASSERT_TRUE(taken) << taken.error().message();
      ASSERT_FALSE(*taken) << (*taken)->message();
    }
    deliver();
  }
  // The user writes `text` in the open conversation and sends it; the
  // command waits for whoever takes it.
  void write(const std::string& text) {
    social().conversation_input->set_text(QString::fromStdString(text));
    delegate->social().send_conversation_message();
  }
  // The connection drops: the real session loop takes the commands the
  // window sent, runs into the broken connection and ends, handing over
  // what it still had for the window; the network thread reports the
  // failure and the offline stage, as it does. The window has not looked
  // yet (deliver).
  void connection_drops() {
    session->script->broken = true;
    auto ended = app::connection::run_session_loop(network.commands, network.events, std::move(*session->chat),
                                                   [this] { return session->now; });
    session->chat.reset();
    ASSERT_FALSE(ended) << "the loop ends with the broken connection";
    (void)network.events.send(ClientEvent::Failure::of(ended.error()));
    (void)network.events.send(ClientEvent::Stage{ConnectionStage::Offline});
  }
  // The network thread, idle after the drop, takes what the window sent
  // since, until the user quits; the window is given new ends as a new
  // thread's.
  void idle_thread_takes_commands() {
    (void)state().commands.send(app::connection::ClientCommand::Shutdown{});
    app::connection::run_network_thread(std::move(network.commands), network.events,
                                        [](auto&&...) -> error::Result<void> {
                                          ADD_FAILURE() << "no session starts";
                                          return {};
                                        });
    deliver();
    network = desktop_test::link_network(state());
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
  // The presence ids the whispers the user wrote went to, in order.
  std::vector<std::uint32_t> addressed = {};
};

// The texts that name the partner in the open conversation: its title, its
// partner's run headers (the lines, what failed of them and the user's own
// headers apart), and the line of an empty conversation.
inline std::vector<QString> partner_texts(Story& w, const std::set<QString>& bodies) {
  std::vector<QString> out{w.social().conversation_name->text()};
  for (app::platform::Label* label :
       friends_test::labels_starting(w.social().conversation_scroll->document_view(), {})) {
    const QString text = label->text();
    if (bodies.contains(text) || text.startsWith(QStringLiteral("You   "))) continue;
    out.push_back(text);
  }
  return out;
}

inline void play(Story& w, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act(w);
    desktop_test::settle();
    EXPECT_EQ(w.session->take_whispered(), step.addressed) << "whom the user's whispers went to";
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
    if (const auto lines = social.conversations().find(*step.open); lines != social.conversations().end()) {
      for (const auto& line : lines->second) {
        bodies.insert(QString::fromStdString(line.text));
        if (line.failure) bodies.insert(QString::fromStdString(*line.failure));
      }
    }
    const std::vector<QString> named = partner_texts(w, bodies);
    EXPECT_GE(named.size(), 2u) << "the title, and a run header or the empty conversation's line";
    for (const QString& text : named)
      EXPECT_EQ(text.contains(kMark), c->marked) << "the open conversation reads " << text.toStdString();
  }
}

inline const PartnerKey kKerriganKey = PartnerKey::Account{kKerrigan.account};
inline const PartnerKey kNovaKey = PartnerKey::Character{kNova.handle};
inline const PartnerKey kArtanisKey = PartnerKey::Account{5};
inline const PartnerKey kZeratulKey = PartnerKey::Account{kZeratul.account};
inline const PartnerKey kJuniperAccount = PartnerKey::Account{kJuniper.account};
inline const PartnerKey kJuniperKey = PartnerKey::Character{kJuniper.handle};
inline const PartnerKey kAlarakKey = PartnerKey::Account{kAlarak.account};

// Kerrigan is a friend, listed as Kerrigan#2, on her character "Kerrigan".
inline void kerrigan_listed(Story& w) {
  w.session->presence_of(kKerrigan);
  w.session->friends_page({add(account(21), "Kerrigan#2")});
}

}  // namespace friend_stories
