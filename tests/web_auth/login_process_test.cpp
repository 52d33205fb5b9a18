// A web login in the login helper, with stand-in helpers (small shell
// programs) on the other end of the conversation: what each answer becomes
// on the reply, a helper that dies, one that ignores "close", and a login
// after another; then the real helper on a real page.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "app/web_auth/login_process.hpp"
#include "page_server.hpp"

namespace {

using app::connection::WebLoginResult;
using app::web_auth::LoginProcess;

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "login_process_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* instance = new QCoreApplication(argc, argv);
  return *instance;
}

bool run_until(const std::function<bool()>& done, int seconds = 60) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > seconds * 1000) return false;
    QEventLoop turn;
    QTimer::singleShot(10, &turn, &QEventLoop::quit);
    turn.exec();
  }
  return true;
}

// A stand-in helper: a shell program with `body` after reading the
// address and host into $url and $host.
struct Helper {
  QTemporaryDir dir;
  QString path = dir.filePath("helper");
  QString seen = dir.filePath("seen");
  explicit Helper(const std::string& body) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromStdString("#!/bin/sh\nread url\nread host\necho \"$url $host\" > '" +
                                         seen.toStdString() + "'\n" + body + "\n"));
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  }
  QString address_seen() const {
    QFile file(seen);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll()).trimmed();
  }
};

// One login through `helper`, until its reply has its result.
struct Login {
  std::future<std::optional<WebLoginResult>> result;
  std::unique_ptr<LoginProcess> process;
  Login(const Helper& helper, const std::string& url = "https://eu.login.example.test/login") {
    auto [reply, receiver] = app::connection::oneshot<WebLoginResult>();
    result = std::async(std::launch::async, [r = std::move(receiver)]() mutable { return r.recv(); });
    process = LoginProcess::open(helper.path, {url, "eu.login.example.test"}, std::move(reply));
  }
  bool answered() { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  // The ticket, or the failure's text.
  std::string outcome() {
    if (!run_until([&] { return answered(); })) return "no answer";
    const auto got = result.get();
    if (!got) return "closed unanswered";
    if (!*got) return std::string(got->error().text());
    const auto bytes = (*got)->expose();
    return "ticket:" + std::string(bytes.begin(), bytes.end());
  }
};

TEST(LoginProcess, TheHelpersLineBecomesTheReply) {
  app();
  struct Case {
    const char* helper;
    const char* outcome;
  };
  const Case cases[] = {
      {"echo 'valtrice-login ticket ST-1a2b'", "ticket:ST-1a2b"},
      {"echo 'noise first'; echo 'valtrice-login ticket ST-9'", "ticket:ST-9"},
      {"echo 'valtrice-login failure Battle.net authentication page failed (-105): no name'",
       "Battle.net authentication page failed (-105): no name"},
      {"echo 'valtrice-login ticket has space'", "Battle.net's authentication page stopped responding"},
      {"printf 'valtrice-login ticket %s\\n' \"$(head -c 1025 /dev/zero | tr '\\0' a)\"",
       "Battle.net's authentication page stopped responding"},
      {"exit 3", "Battle.net's authentication page stopped responding"},
      {"kill -9 $$", "Battle.net's authentication page stopped responding"},
  };
  for (const Case& c : cases) {
    Helper helper(c.helper);
    Login login(helper);
    ASSERT_TRUE(login.process) << c.helper;
    EXPECT_EQ(login.outcome(), c.outcome) << c.helper;
  }
}

TEST(LoginProcess, TheHelperIsGivenTheAddressAndHost) {
  app();
  Helper helper("echo 'valtrice-login ticket T'");
  Login login(helper, "https://eu.login.example.test/login?a=%41");
  EXPECT_EQ(login.outcome(), "ticket:T");
  EXPECT_EQ(helper.address_seen(), "https://eu.login.example.test/login?a=%41 eu.login.example.test");
}

// Closed by its owner: cancelled, and the helper ends: at once when it
// reads "close", within a few seconds when it does not. (The stubborn one
// becomes the sleep itself, so that nothing of it outlives it holding the
// test's standard error.)
TEST(LoginProcess, ClosingCancelsAndEndsTheHelper) {
  app();
  for (const char* body : {"read line; echo \"$line\" > \"$0.closed\"", "trap '' TERM; exec sleep 600"}) {
    Helper helper(std::string("echo $$ > \"$0.pid\"\n") + body);
    Login login(helper);
    ASSERT_TRUE(run_until([&] { return QFile::exists(helper.path + ".pid"); }));
    QFile pid_file(helper.path + ".pid");
    pid_file.open(QIODevice::ReadOnly);
    const pid_t pid = pid_t(pid_file.readAll().trimmed().toInt());
    login.process->close();
    EXPECT_EQ(login.outcome(), "Battle.net authentication was cancelled") << body;
    EXPECT_TRUE(run_until([&] { return ::kill(pid, 0) != 0; })) << "the helper is still running: " << body;
    login.process.reset();
  }
}

TEST(LoginProcess, AHelperThatCannotStartIsAnsweredAtOnce) {
  app();
  auto [reply, receiver] = app::connection::oneshot<WebLoginResult>();
  EXPECT_EQ(LoginProcess::open("/nonexistent/valtrice_web_login", {"https://a.test/", "a.test"}, std::move(reply)),
            nullptr);
  const auto got = receiver.recv();
  ASSERT_TRUE(got && !*got);
  EXPECT_EQ(got->error().text(), "the Battle.net login window could not be loaded");
}

TEST(LoginProcess, EachLoginHasAHelperOfItsOwn) {
  app();
  Helper helper("echo \"valtrice-login ticket pid-$$\"");
  Login first(helper);
  const std::string one = first.outcome();
  Login second(helper);
  const std::string two = second.outcome();
  EXPECT_TRUE(one.starts_with("ticket:pid-")) << one;
  EXPECT_TRUE(two.starts_with("ticket:pid-")) << two;
  EXPECT_NE(one, two);
}

// The real helper: the web engine shows the page, the loopback redirect's
// ticket comes back, and the helper ends by itself.
TEST(LoginProcess, TheRealHelperBringsTheTicketAndEnds) {
  app();
  // The helper keeps its web profile under the user's folders: these.
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
  qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  peers::game_service::trust_test_authority();
  peers::web::PageServer server(
      [](const peers::web::Request& request) {
        if (request.path == "/login") return peers::web::redirect("http://localhost:0/?ST=ST-from-the-helper");
        return peers::web::page("?", "?");
      },
      peers::game_service::TestPki::instance().trusted_server());
  auto [reply, receiver] = app::connection::oneshot<WebLoginResult>();
  auto result = std::async(std::launch::async, [r = std::move(receiver)]() mutable { return r.recv(); });
  std::unique_ptr<LoginProcess> login = LoginProcess::open(
      VALTRICE_LOGIN_HELPER, {"https://localhost:" + std::to_string(server.port()) + "/login", "localhost"},
      std::move(reply));
  ASSERT_TRUE(login);
  ASSERT_TRUE(run_until([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 120));
  const auto got = result.get();
  ASSERT_TRUE(got && *got) << (got ? got->error().text() : "closed unanswered");
  const auto ticket = (*got)->expose();
  EXPECT_EQ(std::string(ticket.begin(), ticket.end()), "ST-from-the-helper");
  EXPECT_TRUE(run_until([&] { return !login->running(); }, 120)) << "the helper did not end";
  login.reset();
}

}  // namespace
