// The local service as a user meets it: started as its own program, it
// writes the deployment file and the test authority; a client configured
// only through VALTRICE_DEPLOYMENT and SSL_CERT_FILE connects, and the
// simulated members act while the test, as the window, reads the events.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "app/connection/deployment_file.hpp"
#include "app/connection/network_thread.hpp"
#include "app/connection/session.hpp"
#include "chat/chat_records_debug.hpp"
#include "chat/player_names.hpp"
#include "chat/reply_target.hpp"
#include "native/model/debug_form.hpp"
#include "temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app::connection::ClientCommand;
using app::connection::ClientEvent;
using app::connection::ConnectionStage;
using chat::ChatEvent;

class LocalService : public ::testing::Test {
 protected:
  LocalService() { ::signal(SIGPIPE, SIG_IGN); }
  // Starts the service with the options every test uses and `extra`; what
  // it says goes to said().
  void start(std::vector<std::string> extra = {}) {
    out_ = home_.root() / "service";
    std::vector<std::string> args = {VALTRICE_LOCAL_SERVICE, "--out", out_.string(), "--rate", "200",
                                     "--duration",           "120"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const fs::path said = home_.root() / "said.txt";
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, said.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (::posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    ::posix_spawn_file_actions_destroy(&actions);
  }
  // Everything the service has said on standard output, every run of it.
  std::string said() const {
    std::ifstream in(home_.root() / "said.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  ~LocalService() override { stop(); }
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    pid_ = 0;
  }

  bool wait_for_files() {
    for (int i = 0; i < 600 && !fs::exists(out_ / "client.env"); ++i) std::this_thread::sleep_for(50ms);
    return fs::exists(out_ / "client.env");
  }

  // A client set up only by the service's files, asked to connect.
  app::connection::ClientEnds connect() {
    ::setenv("VALTRICE_DEPLOYMENT", (out_ / "deployment.json").c_str(), 1);
    ::setenv("SSL_CERT_FILE", (out_ / "test-authority.pem").c_str(), 1);
    auto settings = app::connection::load_deployment_settings();
    EXPECT_TRUE(settings) << settings.error().message();
    if (!settings) return {};
    EXPECT_EQ(settings->regional_host, "localhost");
    app::connection::SessionOptions options;
    options.settings = std::move(*settings);
    auto client = app::connection::spawn_client(app::connection::session_runner(std::move(options)));
    EXPECT_TRUE(client.commands.send(ClientCommand::Connect{{}, false}));
    return client;
  }

  // Disconnects and shuts the network thread down, expecting no failure.
  static void close(app::connection::ClientEnds& client) {
    ASSERT_TRUE(client.commands.send(ClientCommand::Disconnect{}));
    ASSERT_TRUE(client.commands.send(ClientCommand::Shutdown{}));
    while (true) {
      auto event = client.events.try_recv();
      if (!event && event.error() == app::connection::TryRecvError::Disconnected) break;
      if (event) {
        const auto* f = event->as<ClientEvent::Failure>();
        EXPECT_EQ(f, nullptr) << f->text;
      } else {
        std::this_thread::sleep_for(5ms);
      }
    }
  }

  chat_test::TempHome home_;
  fs::path out_;
  pid_t pid_ = 0;
};

// Reads events until the stage comes; a failure's text lands in `failure`.
bool until_stage(app::connection::ClientEnds& client, ConnectionStage wanted, std::string& failure) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto event = client.events.try_recv();
    if (!event) {
      std::this_thread::sleep_for(5ms);
      continue;
    }
    if (const auto* f = event->as<ClientEvent::Failure>()) failure = f->text;
    if (const auto* stage = event->as<ClientEvent::Stage>(); stage && stage->stage == wanted) return true;
  }
  return false;
}

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A client reads the deployment file and trusts the authority when it
// starts; restarted in the same folder, the service keeps its ports and
// keys, so that client reaches it again without being restarted.
TEST_F(LocalService, RestartedInTheSameFolderItIsReachedAgainByARunningClient) {
  start({"--rate", "0"});
  ASSERT_TRUE(wait_for_files());
  const std::string deployment = contents(out_ / "deployment.json");
  const std::string authority = contents(out_ / "test-authority.pem");
  auto client = connect();
  std::string failure;
  ASSERT_TRUE(until_stage(client, ConnectionStage::Connected, failure)) << failure;

  stop();
  ASSERT_TRUE(until_stage(client, ConnectionStage::Offline, failure));
  fs::remove(out_ / "client.env");
  start({"--rate", "0"});
  ASSERT_TRUE(wait_for_files());
  EXPECT_EQ(contents(out_ / "deployment.json"), deployment);
  EXPECT_EQ(contents(out_ / "test-authority.pem"), authority);

  failure.clear();
  ASSERT_TRUE(client.commands.send(ClientCommand::Connect{{}, false}));
  EXPECT_TRUE(until_stage(client, ConnectionStage::Connected, failure)) << failure;
  close(client);
}

// Runs the client's events until `done` says so or the time is up; what it
// reads of each event is up to `done`.
bool read_until(app::connection::ClientEnds& client, std::chrono::seconds limit,
                const std::function<bool(const ClientEvent&)>& done) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto event = client.events.try_recv();
    if (!event) {
      std::this_thread::sleep_for(5ms);
      continue;
    }
    if (done(*event)) return true;
  }
  return false;
}

const ChatEvent* chat_of(const ClientEvent& event) {
  const auto* chat = event.as<ClientEvent::Chat>();
  return chat ? &chat->event : nullptr;
}

// A group the user accepted is still the user's when the service has been
// started again, and neither it nor the invitation left on the screen is
// offered again; the service counts every session it had, the one still
// open when it stopped too.
TEST_F(LocalService, WhatTheUserAcceptedOutlivesARestart) {
  start({"--rate", "0", "--invite-every", "1"});
  ASSERT_TRUE(wait_for_files());
  auto client = connect();
  std::uint32_t accepted = 0;
  ASSERT_TRUE(read_until(client, 60s, [&](const ClientEvent& e) {
    const ChatEvent* chat = chat_of(e);
    const auto* invitation = chat ? chat->as<ChatEvent::GroupInvitation>() : nullptr;
    if (invitation) accepted = invitation->group_id;
    return invitation != nullptr;
  }));
  ASSERT_TRUE(client.commands.send(ClientCommand::AnswerGroupInvitation{accepted, true}));
  // The next invitation is left unanswered.
  std::uint32_t left_open = 0;
  bool joined = false;
  ASSERT_TRUE(read_until(client, 60s,
                         [&](const ClientEvent& e) {
                           const ChatEvent* chat = chat_of(e);
                           if (const auto* update = chat ? chat->as<ChatEvent::GroupUpdate>() : nullptr)
                             joined = joined || (update->group_id == accepted && update->member);
                           if (const auto* invitation = chat ? chat->as<ChatEvent::GroupInvitation>() : nullptr)
                             left_open = invitation->group_id;
                           return joined && left_open != 0;
                         }))
      << "joined " << joined;
  ASSERT_NE(left_open, accepted);

  stop();
  std::string failure;
  ASSERT_TRUE(until_stage(client, ConnectionStage::Offline, failure));
  EXPECT_NE(said().find("stopped after 1 client session(s)"), std::string::npos) << said();
  fs::remove(out_ / "client.env");
  start({"--rate", "0", "--invite-every", "1"});
  ASSERT_TRUE(wait_for_files());
  ASSERT_TRUE(client.commands.send(ClientCommand::Connect{{}, false}));
  bool still_joined = false;
  std::vector<std::uint32_t> offered;
  read_until(client, 8s, [&](const ClientEvent& e) {
    const ChatEvent* chat = chat_of(e);
    if (const auto* update = chat ? chat->as<ChatEvent::GroupUpdate>() : nullptr)
      still_joined = still_joined || (update->group_id == accepted && update->member);
    if (const auto* invitation = chat ? chat->as<ChatEvent::GroupInvitation>() : nullptr)
      offered.push_back(invitation->group_id);
    return false;
  });
  EXPECT_TRUE(still_joined) << "group " << accepted << " is among the user's";
  ASSERT_FALSE(offered.empty());
  for (const std::uint32_t group : offered) {
    EXPECT_NE(group, accepted);
    EXPECT_NE(group, left_open) << "its card is still on the screen";
  }
  close(client);
}

// Every start of the service is a world of its own: its members do not say
// the same lines in the same order as the last time.
TEST_F(LocalService, EachStartTalksItsOwnWay) {
  const auto opening = [&] {
    if (!out_.empty()) fs::remove(out_ / "client.env");
    start({"--rate", "0", "--talk", "20", "--invite-every", "0"});
    EXPECT_TRUE(wait_for_files());
    auto client = connect();
    std::vector<std::string> lines;
    read_until(client, 30s, [&](const ClientEvent& e) {
      const ChatEvent* chat = chat_of(e);
      if (const auto* message = chat ? chat->as<ChatEvent::Message>() : nullptr) lines.push_back(message->text);
      return lines.size() >= 10;
    });
    close(client);
    stop();
    return lines;
  };
  const std::vector<std::string> first = opening();
  const std::vector<std::string> second = opening();
  ASSERT_EQ(first.size(), 10u);
  ASSERT_EQ(second.size(), 10u);
  EXPECT_NE(first, second);
}

TEST_F(LocalService, AClientConfiguredByItsFilesConnectsAndMembersAct) {
  start({"--invite-every", "1"});
  ASSERT_GT(pid_, 0);
  ASSERT_TRUE(wait_for_files());
  auto client = connect();
  // Until connected, then three seconds of simulated members.
  std::vector<std::string> kinds;
  std::vector<std::uint32_t> invited;
  bool connected = false;
  std::string failure;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto event = client.events.try_recv();
    if (!event) {
      std::this_thread::sleep_for(5ms);
      continue;
    }
    if (const auto* f = event->as<ClientEvent::Failure>()) failure = f->text;
    if (const auto* stage = event->as<ClientEvent::Stage>(); stage && stage->stage == ConnectionStage::Connected) {
      connected = true;
      deadline = std::chrono::steady_clock::now() + 3s;
    }
    if (const auto* chat = event->as<ClientEvent::Chat>(); chat && connected) {
      kinds.push_back(native::model::debug_text(chat->event).substr(0, 14));
      if (const auto* invitation = chat->event.as<ChatEvent::GroupInvitation>())
        invited.push_back(invitation->group_id);
    }
  }
  EXPECT_TRUE(connected);
  EXPECT_EQ(failure, "");
  const auto saw = [&](std::string_view prefix) {
    return std::any_of(kinds.begin(), kinds.end(), [&](const std::string& k) { return k.starts_with(prefix); });
  };
  EXPECT_TRUE(saw("Message")) << kinds.size();
  EXPECT_TRUE(saw("MemberLeft") || saw("MemberJoined"));
  EXPECT_TRUE(saw("GroupInvitatio"));
  // The client answered none, so no second group was offered.
  EXPECT_EQ(invited.size(), 1u);

  close(client);
}

// Without member actions, what a user sees on signing in: friends online
// with their presence and portraits, one offline, and portraits and
// presence for the named members in the channel.
TEST_F(LocalService, FriendsAndMembersArriveWithPresenceAndPortraits) {
  start({"--rate", "0"});
  ASSERT_GT(pid_, 0);
  ASSERT_TRUE(wait_for_files());
  auto client = connect();

  using chat::ImageTableEntry;
  // The portrait and the presence state.
  using Seen = std::pair<std::optional<ImageTableEntry>, chat::PresenceState>;
  using enum chat::PresenceState;
  std::map<std::string, Seen> friends;
  std::map<std::string, Seen> members;
  const std::map<std::string, Seen> want_friends = {
      {"Artanis#1", {ImageTableEntry{6, 34}, Available}},
      {"Fenix#2", {ImageTableEntry{5, 8}, InGame}},
      {"Karax#3", {ImageTableEntry{3, 28}, Away}},
      {"Tassadar#22", {std::nullopt, Offline}},
  };
  const std::map<std::string, Seen> want_members = {
      {"Artanis", {ImageTableEntry{6, 34}, Available}},
      {"Alarak", {ImageTableEntry{10, 28}, InGame}},
      {"Rohana", {ImageTableEntry{8, 19}, Away}},
  };
  const auto has = [](const std::map<std::string, Seen>& got, const std::map<std::string, Seen>& want) {
    return std::all_of(want.begin(), want.end(), [&](const auto& w) {
      const auto found = got.find(w.first);
      return found != got.end() && found->second == w.second;
    });
  };
  const auto arrived = [&] { return has(friends, want_friends) && has(members, want_members); };
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!arrived() && std::chrono::steady_clock::now() < deadline) {
    auto event = client.events.try_recv();
    if (!event) {
      std::this_thread::sleep_for(5ms);
      continue;
    }
    const auto* chat = event->as<ClientEvent::Chat>();
    if (chat == nullptr) continue;
    if (const auto* list = chat->event.as<ChatEvent::Friends>()) {
      friends.clear();
      for (const auto& f : list->friends) friends[f.name] = {f.avatar, f.presence_state};
    }
    if (const auto* roster = chat->event.as<ChatEvent::Roster>()) {
      for (const auto& m : roster->members) members[m.visible_name()] = {m.avatar, m.presence_state};
    }
  }
  EXPECT_TRUE(arrived()) << friends.size() << " friends, " << members.size() << " members";
  close(client);
}

// A whisper to a friend reaches that friend: the server's copy names them,
// and the answer, when one comes, is in their own words, from the character
// the service says is theirs, so it is filed under the friend's name.
TEST_F(LocalService, AWhisperedFriendAnswersAsThemselves) {
  start({"--rate", "0"});
  ASSERT_GT(pid_, 0);
  ASSERT_TRUE(wait_for_files());
  auto client = connect();

  // Connected, with Artanis's presence (account 5) known.
  bool ready = false;
  std::vector<ChatEvent::Whisper> whispers;
  bool sent = false;
  std::string failure;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  const auto answered = [&] {
    return std::any_of(whispers.begin(), whispers.end(), [](const auto& w) { return !w.outgoing; });
  };
  while (!answered() && std::chrono::steady_clock::now() < deadline) {
    auto event = client.events.try_recv();
    if (!event) {
      std::this_thread::sleep_for(5ms);
      continue;
    }
    if (const auto* f = event->as<ClientEvent::Failure>()) failure = f->text;
    const auto* chat = event->as<ClientEvent::Chat>();
    if (chat == nullptr) continue;
    if (const auto* list = chat->event.as<ChatEvent::Friends>()) {
      ready = std::any_of(list->friends.begin(), list->friends.end(), [](const auto& f) {
        return f.name == "Artanis#1" && f.presence_state == chat::PresenceState::Available;
      });
    }
    if (const auto* whisper = chat->event.as<ChatEvent::Whisper>()) whispers.push_back(*whisper);
    // She answers now and then: a few whispers at once.
    if (ready && !sent) {
      sent = true;
      for (const char* text : {"glhf tonight?", "2v2 later?", "you there?", "rematch?", "one more?", "ready?"})
        ASSERT_TRUE(client.commands.send(ClientCommand::SendWhisper{
            {chat::PartnerKey::Account{5}, "Artanis#1"}, text, {chat::WhisperTarget::Account{5}}}));
    }
  }
  EXPECT_EQ(failure, "");
  ASSERT_TRUE(answered()) << whispers.size() << " whispers";
  for (const auto& w : whispers) {
    EXPECT_EQ(w.partner.key, chat::PartnerKey(chat::PartnerKey::Account{5})) << w.text;
    EXPECT_EQ(w.partner.name, "Artanis#1") << w.text;
    if (w.outgoing) continue;
    EXPECT_EQ(w.text.find('?'), std::string::npos) << "not the user's own words: " << w.text;
    EXPECT_EQ(chat::reply_target(w.partner, {}), chat::WhisperTarget(chat::WhisperTarget::Presence{301}))
        << "a reply goes to her";
  }
  close(client);
}

// Anyone in the channels who whispers can be answered: the reply goes to
// whom the service says wrote, and the service says it reached them. A
// member who is no friend whispers once the user has spoken near them.
TEST_F(LocalService, AMemberWhoIsNoFriendIsAnswered) {
  start({"--rate", "200", "--invite-every", "0", "--whisper-every", "1"});
  ASSERT_GT(pid_, 0);
  ASSERT_TRUE(wait_for_files());
  auto client = connect();

  std::set<std::string> friends;
  std::optional<chat::WhisperPartner> stranger;  // the first one to whisper
  std::vector<std::string> failures;
  // Channel lines since the user last spoke, none while the user has not.
  std::optional<std::size_t> lines_since_spoke;
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  const auto reached = [&] {
    return stranger && said().find("your whisper reaches " + stranger->name + "\n") != std::string::npos;
  };
  while (!reached() && std::chrono::steady_clock::now() < deadline) {
    auto event = client.events.try_recv();
    if (!event) {
      std::this_thread::sleep_for(5ms);
      continue;
    }
    if (const auto* f = event->as<ClientEvent::Failure>()) failures.push_back(f->text);
    if (const auto* notice = event->as<ClientEvent::Notice>()) failures.push_back(notice->text);
    const auto* chat = event->as<ClientEvent::Chat>();
    if (chat == nullptr) continue;
    if (const auto* list = chat->event.as<ChatEvent::Friends>())
      for (const auto& f : list->friends) friends.insert(f.name);
    if (const auto* gone = chat->event.as<ChatEvent::WhisperFailed>()) failures.push_back(gone->reason);
    // A line of the user's once a member who is no friend talks in the
    // channel: a friend who spoke first would be the one met, and the
    // whisper that comes of it a friend's. The service meets whoever spoke
    // lately and is still there when the user's line arrives, which a
    // loaded machine delays: the user speaks again after a while of lines
    // until a stranger whispers.
    const auto* message = chat->event.as<ChatEvent::Message>();
    if (message && lines_since_spoke) ++*lines_since_spoke;
    const bool may_speak = !stranger && (!lines_since_spoke || *lines_since_spoke >= 100);
    const auto is_friend = [&](std::string_view name) {
      return std::ranges::any_of(friends, [&](const std::string& f) {
        return chat::split_discriminator(f) == chat::split_discriminator(name);
      });
    };
    if (message && may_speak && !friends.empty() && message->author.name && !is_friend(*message->author.name)) {
      lines_since_spoke = 0;
      ASSERT_TRUE(client.commands.send(ClientCommand::SendMessage{"hi all, anyone for a game?", message->index}));
    }
    const auto* whisper = chat->event.as<ChatEvent::Whisper>();
    if (stranger || whisper == nullptr || whisper->outgoing || friends.empty()) continue;
    if (friends.contains(whisper->partner.name)) continue;
    stranger = whisper->partner;
    ASSERT_TRUE(
        client.commands.send(ClientCommand::SendWhisper{*stranger, "who are you?", chat::reply_target(*stranger, {})}));
  }
  EXPECT_TRUE(failures.empty()) << failures.front();
  ASSERT_TRUE(stranger) << "nobody but friends whispered";
  EXPECT_TRUE(stranger->presence_id) << "the service told who " << stranger->name << " is";
  EXPECT_TRUE(reached()) << said();
  close(client);
}

// What a client asked to connect meets with the web challenge: the sign-in
// page it is sent to, where the page's ticket is handed back, and whether
// it then comes into session.
struct SignIn {
  std::string page;
  std::string host;
  bool connected = false;
  std::string failure;
};
SignIn sign_in(app::connection::ClientEnds& client) {
  SignIn seen;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!seen.connected && std::chrono::steady_clock::now() < deadline) {
    auto event = client.events.try_recv();
    if (!event) {
      std::this_thread::sleep_for(5ms);
      continue;
    }
    if (auto* login = event->as<ClientEvent::WebLogin>()) {
      seen.page = login->url.url;
      seen.host = login->url.host;
      // What the page's form hands out once submitted.
      const std::string ticket = "ST-US-4c0f-test-ticket";
      auto secret = bgs::model::SecretBytes::make(bgs::model::SecretBuffer(ticket.begin(), ticket.end()));
      if (!secret) {
        ADD_FAILURE() << secret.error().message();
        continue;
      }
      EXPECT_TRUE(std::move(login->reply).send(std::move(*secret)));
    }
    if (const auto* f = event->as<ClientEvent::Failure>()) seen.failure = f->text;
    if (const auto* stage = event->as<ClientEvent::Stage>())
      seen.connected = stage->stage == ConnectionStage::Connected;
  }
  return seen;
}

// "https://eu.valtrice.localhost:1234" of "https://eu.valtrice.localhost:1234/login?…".
std::string origin_of(const std::string& page) {
  const auto path = page.find('/', page.find("://") + 3);
  return page.substr(0, path);
}

// With the web challenge the service names its own sign-in page, on a
// loopback name under the account host; the page's ticket signs in.
TEST_F(LocalService, WithTheWebChallengeAsksForItsOwnSignInPage) {
  start({"--web-challenge"});
  ASSERT_GT(pid_, 0);
  ASSERT_TRUE(wait_for_files());
  auto client = connect();

  const SignIn seen = sign_in(client);
  EXPECT_EQ(seen.host, "eu.valtrice.localhost");
  EXPECT_TRUE(seen.connected) << seen.failure;
  EXPECT_TRUE(seen.page.starts_with("https://eu.valtrice.localhost:")) << seen.page;
  EXPECT_TRUE(seen.page.find("/login?") != std::string::npos) << seen.page;
  close(client);
}

// Restarted in its folder with the web challenge, the service knows none of
// the last run's sign-ins: RECONNECT in the client still running is sent to
// the sign-in page again, on the port it had, and signs in there.
TEST_F(LocalService, RestartedWithTheWebChallengeItsSignInPageKeepsItsPort) {
  start({"--rate", "0", "--web-challenge"});
  ASSERT_TRUE(wait_for_files());
  auto client = connect();
  const SignIn first = sign_in(client);
  ASSERT_TRUE(first.connected) << first.failure;

  stop();
  std::string failure;
  ASSERT_TRUE(until_stage(client, ConnectionStage::Offline, failure));
  fs::remove(out_ / "client.env");
  start({"--rate", "0", "--web-challenge", "--restart"});
  ASSERT_TRUE(wait_for_files());
  ASSERT_TRUE(client.commands.send(ClientCommand::Connect{{}, false}));
  const SignIn again = sign_in(client);
  EXPECT_FALSE(again.page.empty()) << "the sign-in page is asked for again";
  EXPECT_EQ(origin_of(again.page), origin_of(first.page));
  EXPECT_TRUE(again.connected) << again.failure;
  EXPECT_NE(said().find("started again in"), std::string::npos) << said();
  close(client);
}

}  // namespace
