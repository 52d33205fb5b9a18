#pragma once

// The login window and its page: thin Qt classes that hand every event the
// login depends on to their WebAuthenticator. Main thread only.

#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWidget>

namespace app::web_auth {

class WebAuthenticator;

// Every request the page's documents and navigations make, shown to the
// owner before it leaves: only there does the web engine say which
// document asked for it. The web engine calls it on the main thread.
class LoginRequests : public QWebEngineUrlRequestInterceptor {
 public:
  explicit LoginRequests(WebAuthenticator* owner) : owner_(owner) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

 private:
  WebAuthenticator* owner_;
};

class LoginPage : public QWebEnginePage {
 public:
  LoginPage(QWebEngineProfile* profile, WebAuthenticator* owner, QObject* parent);
  ~LoginPage() override;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override;
  // Console messages name their source address; none is ever written out.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

 private:
  WebAuthenticator* owner_;
  LoginRequests requests_;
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
