#include "app/web_auth/login_window.hpp"

#include <QCloseEvent>

#include "app/web_auth/web_authenticator.hpp"

namespace app::web_auth {

LoginPage::LoginPage(QWebEngineProfile* profile, WebAuthenticator* owner, QObject* parent)
    : QWebEnginePage(profile, parent), owner_(owner) {}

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
