/*
 * Runs a login on the real window and gives the test its result as plain text. A thread started by
 * open_at blocks on the reply, so the main thread can keep the window going while it polls the
 * future. The page's signals record loads in state shared with the Attempt, and the result can be
 * taken from the future just once.
 */
#include "login_attempt.hpp"

#include <QTest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <utility>

#include "web_test_app.hpp"

namespace web_test {

using app::connection::WebLoginResult;

QWebEnginePage* Attempt::page() const { return login->web_view()->page(); }

// `read` is tested first because a future that has given up its result may not be waited on.
bool Attempt::answered() const { return read || answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

bool Attempt::wait() {
  return wait_until([this] { return answered(); });
}

bool Attempt::unloaded_at(const std::string& prefix) const {
  return std::any_of(unloaded->begin(), unloaded->end(),
                     [&](const QUrl& url) { return url.toString().toStdString().starts_with(prefix); });
}

std::string Attempt::outcome() {
  // Marks the result as taken before get(), so a second call returns "closed" without touching the
  // spent future.
  if (std::exchange(read, true)) return "closed";
  auto result = answer.get();
  if (!result) return "closed";
  if (!*result) return "error:" + std::string(result->error().text());
  const auto bytes = (*result)->expose();
  return "ticket:" + std::string(bytes.begin(), bytes.end());
}

Attempt open_at(app::web_auth::LoginProfile& profile, const std::string& url) {
  auto [reply, answer] = app::connection::oneshot<WebLoginResult>();
  const QUrl parsed(QString::fromStdString(url));
  std::future<std::optional<WebLoginResult>> read =
      std::async(std::launch::async, [answer = std::move(answer)]() mutable { return answer.recv(); });
  Attempt attempt{std::move(read),
                  app::web_auth::WebAuthenticator::open(profile, {url, parsed.host().toStdString()}, std::move(reply))};
  // A refused address leaves no controller and so no page to watch, but its error is still in the
  // reply.
  if (attempt.login) {
    // The handlers hold the shared counters, not the Attempt, which moves to the caller.
    QObject::connect(attempt.page(), &QWebEnginePage::loadFinished, attempt.page(),
                     [loads = attempt.loads](bool) { ++*loads; });
    QObject::connect(attempt.page(), &QWebEnginePage::loadingChanged, attempt.page(),
                     [unloaded = attempt.unloaded](const QWebEngineLoadingInfo& info) {
                       if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus ||
                           info.status() == QWebEngineLoadingInfo::LoadStoppedStatus) {
                         unloaded->push_back(info.url());
                       }
                     });
  }
  return attempt;
}

bool click(Attempt& attempt, const char* after) {
  for (int tries = 0; tries < 10; ++tries) {
    attempt.login->window()->activateWindow();
    // The view's focus proxy is the widget that takes the page's input.
    QWidget* surface = attempt.login->web_view()->focusProxy();
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(100, 100));
    // A click that navigates may replace "clicked" before it is seen, so the next page's title
    // counts too.
    if (wait_until([&] { return attempt.page()->title() == "clicked" || attempt.page()->title() == after; }, 3)) {
      return true;
    }
  }
  return false;
}

}  // namespace web_test
