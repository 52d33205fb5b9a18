// The local service as a user meets it: started as its own program, it
// writes the deployment file and the test authority; a client configured
// only through VALTRICE_DEPLOYMENT and SSL_CERT_FILE connects, and the
// simulated members act while the test, as the window, reads the events.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "app/connection/deployment_file.hpp"
#include "app/connection/network_thread.hpp"
#include "app/connection/session.hpp"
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
  LocalService() {
    ::signal(SIGPIPE, SIG_IGN);
    out_ = home_.root() / "service";
    std::vector<std::string> args = {VALTRICE_LOCAL_SERVICE, "--out", out_.string(), "--rate", "200", "--duration",
                                     "120"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, args[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
  }
  ~LocalService() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

  bool wait_for_files() {
    for (int i = 0; i < 600 && !fs::exists(out_ / "client.env"); ++i) std::this_thread::sleep_for(50ms);
    return fs::exists(out_ / "client.env");
  }

  chat_test::TempHome home_;
  fs::path out_;
  pid_t pid_ = 0;
};

TEST_F(LocalService, AClientConfiguredByItsFilesConnectsAndMembersAct) {
  ASSERT_GT(pid_, 0);
  ASSERT_TRUE(wait_for_files());
  ::setenv("VALTRICE_DEPLOYMENT", (out_ / "deployment.json").c_str(), 1);
  ::setenv("SSL_CERT_FILE", (out_ / "test-authority.pem").c_str(), 1);
  auto settings = app::connection::load_deployment_settings();
  ASSERT_TRUE(settings) << settings.error().message();
  EXPECT_EQ(settings->regional_host, "localhost");

  app::connection::SessionOptions options;
  options.settings = std::move(*settings);
  auto client = app::connection::spawn_client(app::connection::session_runner(std::move(options)));
  ASSERT_TRUE(client.commands.send(ClientCommand::Connect{{}, false}));

  // Until connected, then three seconds of simulated members.
  std::vector<std::string> kinds;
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

}  // namespace
