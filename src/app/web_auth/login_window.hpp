#pragma once

// The login window and its page: thin Qt classes that hand every event the
// login depends on to their WebAuthenticator. Main thread only.

#include <QWebEnginePage>
#include <QWidget>

namespace app::web_auth {

class WebAuthenticator;

class LoginPage : public QWebEnginePage {
 public:
  LoginPage(QWebEngineProfile* profile, WebAuthenticator* owner, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override;
  // Console messages name their source address; none is ever written out.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

 private:
  WebAuthenticator* owner_;
};

class LoginWindow : public QWidget {
 public:
  explicit LoginWindow(WebAuthenticator* owner);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  WebAuthenticator* owner_;
};

}  // namespace app::web_auth
