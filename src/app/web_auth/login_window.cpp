#include "app/web_auth/login_window.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWebEngineUrlRequestInfo>

#include "app/web_auth/web_authenticator.hpp"

namespace app::web_auth {

namespace {

// The web engine asks whether to leave a page that a script holds on to
// (beforeunload) through the page's confirm, with this text of its own.
bool asks_to_leave(const QString& message) {
  return message ==
         QCoreApplication::translate(
             "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

}  // namespace

void GuardedDialogsPage::javaScriptAlert(const QUrl& origin, const QString& message) {
  if (trusts(origin)) QWebEnginePage::javaScriptAlert(origin, message);
}

bool GuardedDialogsPage::javaScriptConfirm(const QUrl& origin, const QString& message) {
  if (trusts(origin)) return QWebEnginePage::javaScriptConfirm(origin, message);
  return asks_to_leave(message);
}

bool GuardedDialogsPage::javaScriptPrompt(const QUrl& origin, const QString& message, const QString& value,
                                          QString* result) {
  return trusts(origin) && QWebEnginePage::javaScriptPrompt(origin, message, value, result);
}

void LoginRequests::interceptRequest(QWebEngineUrlRequestInfo& info) {
  const bool main_frame = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
  if (owner_->judge_request(info.requestUrl(), info.initiator(), main_frame)) info.block(true);
}

LoginPage::LoginPage(QWebEngineProfile* profile, WebAuthenticator* owner, QObject* parent)
    : GuardedDialogsPage(profile, parent), owner_(owner), requests_(owner) {
  setUrlRequestInterceptor(&requests_);
}

// The interceptor goes before the page does; the page must not call it on
// its way out.
LoginPage::~LoginPage() { setUrlRequestInterceptor(nullptr); }

bool LoginPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) {
  NavigationStart start = NavigationStart::Page;
  switch (type) {
    case NavigationTypeRedirect: start = NavigationStart::Redirect; break;
    // Only the window loads an address it was given (there is no address
    // bar), and only the window goes back, forward or reloads.
    case NavigationTypeTyped:
    case NavigationTypeBackForward:
    case NavigationTypeReload: start = NavigationStart::Window; break;
    case NavigationTypeLinkClicked:
    case NavigationTypeFormSubmitted:
    case NavigationTypeOther: start = NavigationStart::Page; break;
  }
  return owner_->decide_policy_for_navigation(url, start, main_frame);
}

bool LoginPage::trusts(const QUrl& origin) const { return owner_->is_sign_in_page(origin); }

OpenedWindow::OpenedWindow(QWebEngineProfile* profile, std::function<void(const QUrl&)> asked_by)
    : GuardedDialogsPage(profile), first_(std::move(asked_by)) {}

OpenedWindow::~OpenedWindow() { setUrlRequestInterceptor(nullptr); }

void OpenedWindow::take(QWebEngineNewWindowRequest& request) {
  request.openIn(this);
  // Set only now: the web engine does not ask one set before for the
  // requests of the window it adopts.
  setUrlRequestInterceptor(&first_);
}

void OpenedWindow::FirstRequest::interceptRequest(QWebEngineUrlRequestInfo& info) {
  info.block(true);
  if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame || !asked_by_) return;
  std::exchange(asked_by_, nullptr)(info.initiator());
}

LoginWindow::LoginWindow(WebAuthenticator* owner)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinMaxButtonsHint),
      owner_(owner) {
  // Closing only hides it; its owner releases it.
  setAttribute(Qt::WA_DeleteOnClose, false);
}

void LoginWindow::closeEvent(QCloseEvent* event) {
  owner_->window_will_close();
  QWidget::closeEvent(event);
}

}  // namespace app::web_auth
