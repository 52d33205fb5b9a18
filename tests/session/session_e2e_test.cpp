// The session driver end to end: the network thread against the fake Game
// Service and the fake chat server on loopback, the test as the window.

#include <atomic>
#include <filesystem>
#include <fstream>

#include "club_records.hpp"
#include "error/try.hpp"
#include "friend_records.hpp"
#include "session_records.hpp"
#include "session_harness.hpp"

namespace session_test {
namespace {

using peers::game_service::Fault;
using peers::game_service::Phase;

bool is_stage(const ClientEvent& e, ConnectionStage stage) {
  const auto* s = e.as<ClientEvent::Stage>();
  return s != nullptr && s->stage == stage;
}

// Everything of a connection up to stage 5: where the web login and the
// first chat events fall among the stages.
std::vector<std::string> outline(const std::vector<ClientEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    std::string line = describe(e);
    if (e.as<ClientEvent::Chat>()) line = "chat";
    if (out.empty() || out.back() != line || line != "chat") out.push_back(line);
  }
  return out;
}

class SessionE2e : public SessionHarness {};

TEST_F(SessionE2e, WebChallengeFirstThenStoredCredentialsThenShutdown) {
  start();
  const auto first = connect_through();
  EXPECT_EQ(outline(first),
            (std::vector<std::string>{"stage 1", "web-login", "stage 2", "stage 3", "stage 4", "chat", "stage 5"}))
      << seen_text();
  // The first join answer names our channel and slot.
  bool joined = false;
  for (const auto& e : first) {
    if (const auto* chat = e.as<ClientEvent::Chat>()) {
      if (const auto* j = chat->event.as<ChatEvent::ChannelJoined>()) {
        joined = j->channel == ChatChannel{ChatChannel::Public{1033}} && j->local_member == world.local_member;
      }
    }
  }
  EXPECT_TRUE(joined) << seen_text();
  EXPECT_TRUE(std::filesystem::is_regular_file(home.file()));

  send(ClientCommand::Disconnect{});
  until_stage(ConnectionStage::Offline);
  // The Game Service had its close frame; its connection ends with the session.
  EXPECT_EQ(game().wait_for_connections(1).closes_without_status, 1);

  const auto second = connect_through();
  EXPECT_EQ(outline(second), (std::vector<std::string>{"stage 1", "stage 2", "stage 3", "stage 4", "chat", "stage 5"}))
      << seen_text();
  EXPECT_EQ(game().observed().logons_with_stored_credentials, (std::vector<bool>{false, true}));
  // Stage 2 says whose session it is, each time: the account the service
  // logged on.
  const auto signed_in = [](const std::vector<ClientEvent>& events) {
    for (const auto& e : events)
      if (const auto* s = e.as<ClientEvent::Stage>(); s && s->stage == ConnectionStage::FindingGame) return s->account;
    return std::optional<app::connection::SignedInAccount>();
  };
  const app::connection::SignedInAccount account{0x0200000000000001, 0x0000000012345678};
  EXPECT_EQ(signed_in(first), account);
  EXPECT_EQ(signed_in(second), account);

  // Shutdown while connected ends the session only.
  send(ClientCommand::Shutdown{});
  auto end = until([](const ClientEvent& e) { return e.as<ClientEvent::Failure>() != nullptr; });
  ASSERT_FALSE(end.empty());
  EXPECT_EQ(end.back().as<ClientEvent::Failure>()->text, "transport error: application closed");
  auto after = next();
  ASSERT_TRUE(after);
  EXPECT_TRUE(is_stage(*after, ConnectionStage::Offline)) << describe(*after);
  EXPECT_TRUE(chat_server().wait_for_ended(2, 5s));
  EXPECT_TRUE(chat_server().failures().empty()) << chat_server().failures().front();
}

TEST_F(SessionE2e, MessagesAndJoinsWhileConnected) {
  start();
  connect_through({ChatChannel::Public{1033}, ChatChannel::Private{"Lobby"}, ChatChannel::Public{1033}});
  // Both channels were asked for at start-up; the repeat was not.
  ASSERT_TRUE(chat_server().wait_for_requests("join", 2, 15s));
  EXPECT_FALSE(chat_server().wait_for_requests("join", 3, 300ms));
  auto lobby = next_chat<ChatEvent::ChannelJoined>();
  ASSERT_TRUE(lobby) << seen_text();
  EXPECT_EQ(lobby->channel, ChatChannel{ChatChannel::Private{"Lobby"}});

  // A line goes out trimmed and comes back once, as our own local copy.
  send(ClientCommand::SendMessage{"  hello there \u3000", 0});
  auto line = next_chat<ChatEvent::Message>();
  ASSERT_TRUE(line) << seen_text();
  EXPECT_EQ(line->text, "hello there");
  EXPECT_EQ(line->author.id, world.local_member);
  ASSERT_TRUE(chat_server().wait_for_requests("message", 1, 15s));
  EXPECT_EQ(chat_server().requests().back().message->text, "hello there");

  // A line the request cannot carry is a notice; the session goes on.
  send(ClientCommand::SendMessage{std::string(256, 'x'), 0});
  auto notice = until([](const ClientEvent& e) { return e.as<ClientEvent::Notice>() != nullptr; });
  ASSERT_FALSE(notice.empty());
  EXPECT_EQ(notice.back().as<ClientEvent::Notice>()->text, "generated native string exceeds its schema bound");

  // A join while connected, and a group search sent as typed.
  send(ClientCommand::JoinChannel{ChatChannel::Club{9}});
  auto club = next_chat<ChatEvent::ChannelJoined>();
  ASSERT_TRUE(club) << seen_text();
  EXPECT_EQ(club->channel, ChatChannel{ChatChannel::Club{9}});
  send(ClientCommand::SearchGroups{" Ko"});
  ASSERT_TRUE(chat_server().wait_for_requests("club-search", 1, 15s));

  // Upkeep ran on the first pass.
  EXPECT_TRUE(chat_server().wait_for_requests("ping", 1, 15s));
  EXPECT_TRUE(chat_server().wait_for_requests("message-frame", 2, 15s));

  send(ClientCommand::Disconnect{});
  const auto end = until([](const ClientEvent& e) { return e.as<ClientEvent::Chat>() == nullptr; });
  ASSERT_FALSE(end.empty());
  EXPECT_TRUE(is_stage(end.back(), ConnectionStage::Offline)) << seen_text();
  EXPECT_TRUE(chat_server().failures().empty());
}

// The invitation answers the chat server received, in order.
std::vector<peers::InviteAnswerRequest> invite_answers(const peers::LiveChatServer& server) {
  std::vector<peers::InviteAnswerRequest> out;
  for (const auto& request : server.requests()) {
    if (request.invite_answer) out.push_back(*request.invite_answer);
  }
  return out;
}

peers::PushBuild invitation_to(std::uint32_t club) {
  return [club](const native::protocol::Zo2NativeProtocol& p,
                const peers::ServerWorld&) -> error::Result<std::vector<peers::Bytes>> {
    auto record = TRY(peers::records::club_invite(p, native::model::ClubInviteAction{club, 0x5332}));
    return std::vector<peers::Bytes>{std::move(record)};
  };
}

TEST_F(SessionE2e, GroupInvitationsAcceptedAndDeclinedAndASearch) {
  start();
  connect_through();

  chat_server().push(invitation_to(9));
  auto invited = next_chat<ChatEvent::GroupInvitation>();
  ASSERT_TRUE(invited) << seen_text();
  EXPECT_EQ(invited->group_id, 9u);
  send(ClientCommand::AnswerGroupInvitation{9, true});
  ASSERT_TRUE(chat_server().wait_for_requests("invite-answer", 1, 15s));
  // A second answer to the same invitation is only a notice.
  send(ClientCommand::AnswerGroupInvitation{9, true});
  auto notice = until([](const ClientEvent& e) { return e.as<ClientEvent::Notice>() != nullptr; });
  ASSERT_FALSE(notice.empty());
  EXPECT_EQ(notice.back().as<ClientEvent::Notice>()->text,
            "native protocol error: that group invitation is no longer pending");

  chat_server().push(invitation_to(10));
  invited = next_chat<ChatEvent::GroupInvitation>();
  ASSERT_TRUE(invited) << seen_text();
  EXPECT_EQ(invited->group_id, 10u);
  send(ClientCommand::AnswerGroupInvitation{10, false});
  ASSERT_TRUE(chat_server().wait_for_requests("invite-answer", 2, 15s));
  const auto answers = invite_answers(chat_server());
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].club_id, 9u);
  EXPECT_EQ(answers[0].action, 1);
  EXPECT_EQ(answers[1].club_id, 10u);
  EXPECT_EQ(answers[1].action, 2);

  // A search matches a part of the name in any letter case.
  const std::pair<std::string, std::vector<std::uint32_t>> searches[] = {
      {"Ko", {9, 11}}, {"kor", {11}}, {"MAR SARA", {10}}, {"zz", {}}};
  for (const auto& [text, ids] : searches) {
    send(ClientCommand::SearchGroups{text});
    auto found = next_chat<ChatEvent::GroupSearchResults>();
    ASSERT_TRUE(found) << seen_text();
    EXPECT_EQ(found->group_ids, ids) << text;
  }
  EXPECT_TRUE(chat_server().failures().empty());
}

TEST_F(SessionE2e, FriendsPresenceChangesAndBlockedAccounts) {
  namespace model = native::model;
  constexpr std::uint32_t kAway = 0x10010;
  // Alice (presence 8, account 1001 in her presence) is in the first
  // channel and, from the friends page, a friend.
  start();
  connect_through();
  chat_server().push(alice_as_friend());
  std::optional<ChatEvent::Friends> friends = next_chat<ChatEvent::Friends>();
  ASSERT_TRUE(friends) << seen_text();
  const chat::ChatFriend* alice = friend_named(*friends, "Alice#2");
  ASSERT_NE(alice, nullptr) << seen_text();
  EXPECT_EQ(alice->presence_state, chat::PresenceState::Available) << "online, not away";

  // She goes away: the roster and the friends list both say so.
  auto fields = world.presence_fields;
  fields.entries.push_back({kAway, 2, {0}, std::uint16_t{1}});
  chat_server().push(records_of([fields](const native::protocol::Zo2NativeProtocol& p) {
    return std::vector<error::Result<peers::Bytes>>{
        peers::records::presence_fields(p, fields),
        peers::records::presence_update(p, model::PresenceUpdate{8, 0, {1}, {}, {kAway}, {}, true})};
  }));
  bool roster_away = false;
  bool friend_away = false;
  until([&](const ClientEvent& e) {
    const auto* chat = e.as<ClientEvent::Chat>();
    if (chat == nullptr) return true;
    if (const auto* roster = chat->event.as<ChatEvent::Roster>()) {
      for (const auto& member : roster->members)
        roster_away |= member.id == 101 && member.presence_state == chat::PresenceState::Away;
    }
    if (const auto* list = chat->event.as<ChatEvent::Friends>()) {
      const auto* f = friend_named(*list, "Alice#2");
      friend_away |= f != nullptr && f->presence_state == chat::PresenceState::Away;
    }
    return roster_away && friend_away;
  });
  EXPECT_TRUE(roster_away) << seen_text();
  EXPECT_TRUE(friend_away) << seen_text();

  chat_server().push(records_of([](const native::protocol::Zo2NativeProtocol& p) {
    return std::vector<error::Result<peers::Bytes>>{
        peers::records::account_blocks(p, {{8, "Mengsk", std::nullopt, 1}, {42, std::nullopt, std::nullopt, 1}}, true)};
  }));
  auto blocked = next_chat<ChatEvent::BlockedAccounts>();
  ASSERT_TRUE(blocked) << seen_text();
  ASSERT_EQ(blocked->accounts.size(), 2u);
  EXPECT_EQ(blocked->accounts[0].name, "Account #42");
  EXPECT_EQ(blocked->accounts[1].name, "Mengsk");
  EXPECT_TRUE(chat_server().failures().empty());
}

TEST_F(SessionE2e, CommandsSentDuringStartUpWaitForTheConnectedLoop) {
  start();
  // Sent before the web login is even answered: taken once connected, in
  // order: the second Connect is dropped, the Disconnect ends the session.
  connect();
  send(ClientCommand::Connect{{}, false});
  send(ClientCommand::Disconnect{});
  auto login = until([](const ClientEvent& e) { return e.as<ClientEvent::WebLogin>() != nullptr; });
  ASSERT_FALSE(login.empty());
  answer_web_login(login.back());
  const auto events = until([](const ClientEvent& e) {
    const auto* s = e.as<ClientEvent::Stage>();
    return s != nullptr && s->stage == ConnectionStage::Offline;
  });
  EXPECT_EQ(stages_of(events), (std::vector<int>{2, 3, 4, 5, 0})) << seen_text();
  // Nothing follows: the dropped Connect started no session.
  EXPECT_FALSE(next(500ms)) << seen_text();
}

TEST_F(SessionE2e, TheWindowsCommandSenderGoneEndsTheSessionLikeShutdown) {
  start();
  connect_through();
  drop_command_sender();
  auto end = until([](const ClientEvent& e) { return e.as<ClientEvent::Failure>() != nullptr; });
  ASSERT_FALSE(end.empty());
  EXPECT_EQ(end.back().as<ClientEvent::Failure>()->text, "transport error: application closed");
  auto after = next();
  ASSERT_TRUE(after && is_stage(*after, ConnectionStage::Offline));
  // Then the thread ends: the event queue reports its sender gone.
  EXPECT_FALSE(next(5s));
}

std::size_t count_named(const peers::LiveChatServer& server, std::string_view name) {
  std::size_t n = 0;
  for (const auto& request : server.requests()) n += request.name == name ? 1 : 0;
  return n;
}

TEST_F(SessionE2e, KeepAliveAndMaintenanceOnTheFirstPassThenEverySixtySeconds) {
  // The session's monotonic clock stands still unless the test moves it.
  auto offset = std::make_shared<std::atomic<std::int64_t>>(0);
  auto readings = std::make_shared<std::atomic<std::int64_t>>(0);
  const auto base = std::chrono::steady_clock::now();
  start({}, [offset, readings, base](app::connection::SessionOptions& o) {
    o.environment.monotonic_now = [offset, readings, base] {
      ++*readings;
      return base + std::chrono::seconds(offset->load());
    };
  });
  connect_through();
  ASSERT_TRUE(chat_server().wait_for_requests("ping", 1, 15s));
  ASSERT_TRUE(chat_server().wait_for_requests("message-frame", 2, 15s));
  // The next deadline is read from the clock once the frames are written,
  // which the server may see first: the clock moves only after a reading
  // that follows them.
  const std::int64_t seen = readings->load();
  const auto limit = std::chrono::steady_clock::now() + 15s;
  while (readings->load() == seen && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
  ASSERT_GT(readings->load(), seen);

  *offset = 59;
  std::this_thread::sleep_for(600ms);  // three receive passes at least
  EXPECT_EQ(count_named(chat_server(), "ping"), 1u);
  EXPECT_EQ(count_named(chat_server(), "message-frame"), 2u);

  *offset = 60;
  EXPECT_TRUE(chat_server().wait_for_requests("ping", 2, 15s));
  EXPECT_TRUE(chat_server().wait_for_requests("message-frame", 4, 15s));
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(count_named(chat_server(), "ping"), 2u);
}

TEST_F(SessionE2e, SignOutWhileConnectedRemovesTheCredentials) {
  start();
  connect_through();
  ASSERT_TRUE(std::filesystem::exists(home.file()));
  send(ClientCommand::SignOut{});
  const auto end = until([](const ClientEvent& e) { return e.as<ClientEvent::Chat>() == nullptr; });
  ASSERT_FALSE(end.empty());
  EXPECT_TRUE(is_stage(end.back(), ConnectionStage::Offline)) << seen_text();
  EXPECT_FALSE(std::filesystem::exists(home.file()));
}

TEST_F(SessionE2e, ServerThatDropsTheConnectionEndsTheSession) {
  start();
  connect_through();
  chat_server().drop_connections();
  const auto end = until([](const ClientEvent& e) { return e.as<ClientEvent::Chat>() == nullptr; });
  ASSERT_FALSE(end.empty());
  ASSERT_NE(end.back().as<ClientEvent::Failure>(), nullptr) << seen_text();
  // Which side notices first is the machine's timing: the read sees the end
  // of the stream, or a write the client had queued meets the closed socket.
  const std::string& text = end.back().as<ClientEvent::Failure>()->text;
  EXPECT_TRUE(text == "native Battle.net connection closed" || text.starts_with("Broken pipe") ||
              text.starts_with("Connection reset by peer"))
      << text;
  auto after = next();
  ASSERT_TRUE(after);
  EXPECT_TRUE(is_stage(*after, ConnectionStage::Offline));
}

TEST_F(SessionE2e, StoredCredentialsAnsweredWithAChallengeAreDeletedBeforeTheLoginPage) {
  start([](peers::game_service::Scenario& s) { s.stored_logon = s.challenge_logon; });
  connect_through();
  send(ClientCommand::Disconnect{});
  until_stage(ConnectionStage::Offline);
  ASSERT_TRUE(std::filesystem::exists(home.file()));

  connect();
  auto login = until([](const ClientEvent& e) { return e.as<ClientEvent::WebLogin>() != nullptr; });
  ASSERT_FALSE(login.empty());
  EXPECT_FALSE(std::filesystem::exists(home.file()));
  // The window closes the login page without a ticket.
  auto* request = login.back().as<ClientEvent::WebLogin>();
  ASSERT_TRUE(std::move(request->reply)
                  .send(error::fail(error::Error::authentication("Battle.net authentication was cancelled"))));
  auto end = until([](const ClientEvent& e) { return e.as<ClientEvent::Failure>() != nullptr; });
  ASSERT_FALSE(end.empty());
  EXPECT_EQ(end.back().as<ClientEvent::Failure>()->text,
            "authentication error: Battle.net authentication was cancelled");
  auto after = next();
  ASSERT_TRUE(after && is_stage(*after, ConnectionStage::Offline));
  EXPECT_FALSE(std::filesystem::exists(home.file()));
}

TEST_F(SessionE2e, StoredCredentialsTheServiceWillNotRenewAreDeleted) {
  // Every logon is accepted, but new credentials are never issued.
  start([](peers::game_service::Scenario& s) {
    s.challenge_logon = s.stored_logon;
    s = peers::game_service::with_fault(std::move(s), Phase::WebCredentials, Fault::TextFrame);
  });
  std::filesystem::create_directories(home.folder());
  std::filesystem::permissions(home.folder(), std::filesystem::perms::owner_all);
  const auto write_stored = [&] { std::ofstream(home.file(), std::ios::binary) << "stored"; };
  const auto expect_failure = [&] {
    auto end = until([](const ClientEvent& e) { return e.as<ClientEvent::Failure>() != nullptr; });
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(end.back().as<ClientEvent::Failure>()->text, "bgs protocol error: BGS websocket received a text message");
    auto after = next();
    ASSERT_TRUE(after && is_stage(*after, ConnectionStage::Offline));
  };

  // A fresh login neither reads nor deletes the stored file.
  write_stored();
  connect({}, true);
  expect_failure();
  EXPECT_TRUE(std::filesystem::exists(home.file()));

  connect();
  expect_failure();
  EXPECT_FALSE(std::filesystem::exists(home.file()));
  EXPECT_EQ(game().observed().logons_with_stored_credentials.size(), 2u);
}

TEST_F(SessionE2e, AWebLoginReplyDroppedWithoutAnAnswerIsApplicationClosed) {
  start();
  connect();
  auto login = until([](const ClientEvent& e) { return e.as<ClientEvent::WebLogin>() != nullptr; });
  ASSERT_FALSE(login.empty());
  login.clear();  // the reply sender goes away unanswered
  auto end = until([](const ClientEvent& e) { return e.as<ClientEvent::Failure>() != nullptr; });
  ASSERT_FALSE(end.empty());
  EXPECT_EQ(end.back().as<ClientEvent::Failure>()->text, "transport error: application closed");
}

// Start-up failures: Failure then stage 0, and the stages reached before.
struct StartFailure {
  const char* name;
  std::function<void(peers::game_service::Scenario&)> edit;
  std::function<void(app::connection::SessionOptions&)> options;
  std::vector<int> stages;
  std::string text;
  // Test listings show the case's name, not its bytes.
  friend void PrintTo(const StartFailure& c, std::ostream* os) { *os << c.name; }
};

class StartFailures : public SessionHarness, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(StartFailures, GiveFailureThenOffline) {
  const StartFailure& c = GetParam();
  start(c.edit, c.options);
  connect();
  std::vector<ClientEvent> events;
  while (true) {
    auto part =
        until([](const ClientEvent& e) { return e.as<ClientEvent::Failure>() || e.as<ClientEvent::WebLogin>(); });
    if (part.empty()) return;
    if (part.back().as<ClientEvent::WebLogin>()) answer_web_login(part.back());
    const bool failed = part.back().as<ClientEvent::Failure>() != nullptr;
    for (auto& e : part) events.push_back(std::move(e));
    if (failed) break;
  }
  EXPECT_EQ(stages_of(events), c.stages) << seen_text();
  EXPECT_EQ(events.back().as<ClientEvent::Failure>()->text, c.text);
  auto after = next();
  ASSERT_TRUE(after);
  EXPECT_TRUE(is_stage(*after, ConnectionStage::Offline));
}

INSTANTIATE_TEST_SUITE_P(
    Session, StartFailures,
    ::testing::Values(StartFailure{"NoMetadata",
                                   {},
                                   [](app::connection::SessionOptions& o) {
                                     o.metadata_search = app::connection::MetadataSearch{};
                                   },
                                   {},
                                   "metadata error: could not locate ZO2 protocol metadata; set ZO2_PROTOCOL_METADATA"},
                      // The bootstrap's decoder already refuses the key, before stage 3.
                      StartFailure{"ShortSessionSeed",
                                   [](peers::game_service::Scenario& s) {
                                     s.account.bootstrap_key.resize(63);
                                     peers::refresh_bootstrap(s);
                                   },
                                   {},
                                   {1, 2},
                                   "bgs protocol error: ZO2 native session key is not 64 bytes"},
                      // Two bytes each on the wire, a few hundred decoded: the
                      // message is refused at the bound, not decoded whole.
                      StartFailure{"BootstrapOfAMillionEmptyAttributes",
                                   [](peers::game_service::Scenario& s) {
                                     std::string body;
                                     for (int i = 0; i < 1'000'000; ++i) body += std::string("\x0A\x00", 2);
                                     s.bootstrap = {peers::game_service::Row{.body = body}};
                                   },
                                   {},
                                   {1, 2},
                                   "failed to decode Protobuf message: ClientResponse.attribute: message decodes to "
                                   "more than 10000 elements"},
                      StartFailure{"BootstrapRefused",
                                   [](peers::game_service::Scenario& s) {
                                     s = peers::game_service::with_fault(std::move(s), Phase::Bootstrap,
                                                                         Fault::TextFrame);
                                   },
                                   {},
                                   {1, 2},
                                   "bgs protocol error: BGS websocket received a text message"},
                      StartFailure{"ChatServerUnreachable",
                                   [](peers::game_service::Scenario& s) {
                                     s.account.address = "127.0.0.1:1";
                                     peers::refresh_bootstrap(s);
                                   },
                                   {},
                                   {1, 2, 3},
                                   "Connection refused (os error 111)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace session_test
