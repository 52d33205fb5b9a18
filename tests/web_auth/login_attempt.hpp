#pragma once

// One login on the real login window, as the tests drive it: opened on an
// address, its result read as the network thread reads it, and the page
// clicked as the user would. Main thread.

#include <QUrl>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/web_auth/login_profile.hpp"
#include "app/web_auth/web_authenticator.hpp"

class QWebEnginePage;

namespace web_test {

// The network thread's end of the login's reply, read on a thread of its
// own as the network thread reads it, and the controller.
struct Attempt {
  // Goes after the controller, whose end closes the reply and so ends the
  // reading.
  std::future<std::optional<app::connection::WebLoginResult>> answer;
  std::unique_ptr<app::web_auth::WebAuthenticator> login;
  // Set when the page finished a load, successfully or not.
  std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);
  // The address of every load that ended without a page of its own
  // (failed, or stopped), in order.
  std::shared_ptr<std::vector<QUrl>> unloaded = std::make_shared<std::vector<QUrl>>();
  bool read = false;

  QWebEnginePage* page() const;
  // The result was sent, or the reply closed unanswered.
  bool answered() const;
  bool wait();
  // Whether a load at an address starting with `prefix` ended without its
  // page.
  bool unloaded_at(const std::string& prefix) const;
  // "ticket:{}", "error:{}", or "closed" when the reply closed unanswered
  // (or was read already). Only once the result was sent.
  std::string outcome();
};

// Opens the login window on `url`.
Attempt open_at(app::web_auth::LoginProfile& profile, const std::string& url);

// Clicks the page at (100, 100) as the user would, with the pointer. A page
// that has loaded may not take input yet (its first frame is still on the
// way, more so on a loaded machine), so the click is repeated until the page
// says it arrived (its title "clicked") or shows `after`.
bool click(Attempt& attempt, const char* after);

}  // namespace web_test
