// The login helper: one web login window in a process of its own. It reads
// the page's address and host (a line each), shows the login window, writes
// the result as one line and ends, which ends the web engine's processes
// too; "close" or the end of its input closes the window first. See
// login_process.hpp for the lines.

#include <QApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "app/web_auth/login_process.hpp"
#include "app/web_auth/login_profile.hpp"
#include "app/web_auth/web_authenticator.hpp"
#include "app/web_auth/web_engine.hpp"
#include "bgs/model/wiping_allocator.hpp"

namespace {

using app::connection::WebLoginResult;

// One line of standard input, without its line feed; none at its end.
std::optional<std::string> read_line() {
  std::string line;
  for (int c; (c = std::getchar()) != EOF;) {
    if (c == '\n') return line;
    if (line.size() > 64 * 1024) return std::nullopt;
    line += char(c);
  }
  return std::nullopt;
}

// The result as its line; a failure's text kept to one line.
void write_result(const std::optional<WebLoginResult>& result) {
  std::string line = app::web_auth::kLoginLinePrefix;
  if (result && *result) {
    const auto ticket = (*result)->expose();
    line += "ticket ";
    line.append(ticket.begin(), ticket.end());
  } else {
    std::string text(result ? result->error().text() : std::string_view(app::web_auth::kCancelled));
    for (char& c : text) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    line += "failure " + text;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  bgs::model::wipe_memory(line.data(), line.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Unbuffered: what comes after the address is waited for on the
  // descriptor, so none of it may sit in a buffer meanwhile.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  app::web_auth::prepare_web_engine();
  QApplication application(argc, argv);
  // The profile's folders follow the program's name, as the program's own do.
  QCoreApplication::setOrganizationName(QStringLiteral("Valtrice"));
  QCoreApplication::setApplicationName(QStringLiteral("Valtrice"));

  const std::optional<std::string> url = read_line();
  const std::optional<std::string> host = url ? read_line() : std::nullopt;
  if (!host) {
    write_result(std::nullopt);
    return 1;
  }

  auto [reply, result] = app::connection::oneshot<WebLoginResult>();
  // The one result ends the helper, from whichever side it comes.
  std::thread waiter([&result, &application] {
    write_result(result.recv());
    QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
  });

  int status = 0;
  {
    app::web_auth::LoginProfile profile;
    std::unique_ptr<app::web_auth::WebAuthenticator> login =
        app::web_auth::WebAuthenticator::open(profile, {*url, *host}, std::move(reply));
    // "close", or the program gone: the window closes, the login is
    // cancelled unless it has its result.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&input, &login] {
      const std::optional<std::string> line = read_line();
      if (line && *line != "close") return;
      input.setEnabled(false);
      if (login) login->close();
    });
    if (login) status = application.exec();
    login.reset();
  }
  waiter.join();
  return status;
}
