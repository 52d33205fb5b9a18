#pragma once

// A web login in the login helper, a program of its own that shows the
// login window and ends when the login does, taking the web engine and its
// helper processes with it. The conversation, one line each way:
//
//   to the helper     the page's address, then its host, one line each;
//                     later "close" (or the end of its input) ends it
//   from the helper   "valtrice-login ticket <ticket>" or
//                     "valtrice-login failure <text>", then it exits
//
// Anything else the helper writes is not part of it. Main thread only.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "app/connection/client_event.hpp"
#include "app/connection/login_page_address.hpp"
#include "app/web_auth/web_login.hpp"

class QProcess;

namespace app::web_auth {

// The result lines' common start.
inline constexpr const char* kLoginLinePrefix = "valtrice-login ";

class LoginProcess : public QObject, public WebLogin {
 public:
  // Starts `helper` on `address`. A helper that cannot be started is
  // answered at once on `reply` ("the Battle.net login window could not be
  // loaded") and null is returned.
  static std::unique_ptr<LoginProcess> open(const QString& helper, const connection::LoginPageAddress& address,
                                            connection::WebLoginReply reply);
  // As close(): a helper still running is told to end, and stopped if it
  // has not within a few seconds.
  ~LoginProcess() override;

  // A pending login is answered as cancelled; the helper is told to close
  // its window and end.
  void close() override;
  // Whether the helper has yet to end (or to be let go of).
  bool running() const { return process_ != nullptr; }

 private:
  explicit LoginProcess(connection::WebLoginReply reply);
  void read_lines();
  // The helper ended; a login it did not answer has failed.
  void ended();
  void answer(connection::WebLoginResult result);
  void let_go();

  std::optional<connection::WebLoginReply> reply_;
  QProcess* process_ = nullptr;  // lives until the helper has ended
  QByteArray partial_;
};

}  // namespace app::web_auth
