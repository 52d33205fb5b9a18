#pragma once

// The login window and its page: thin Qt classes that hand every event the
// login depends on to their WebAuthenticator. Main thread only.

#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWidget>

#include <functional>
#include <utility>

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

// A window a page asked for, never shown, which only learns who asked: the
// request for a new window does not name the document behind it, the new
// window's first request does. That request, and every later one, goes no
// further.
class OpenedWindow : public QWebEnginePage {
 public:
  // `asked_by` gets the origin of the document that asked for the window
  // (empty when the web engine names none), once, from within the web
  // engine's call.
  OpenedWindow(QWebEngineProfile* profile, std::function<void(const QUrl&)> asked_by);
  ~OpenedWindow() override;
  // Takes the new window `request` is for.
  void take(QWebEngineNewWindowRequest& request);

 private:
  class FirstRequest : public QWebEngineUrlRequestInterceptor {
   public:
    explicit FirstRequest(std::function<void(const QUrl&)> asked_by) : asked_by_(std::move(asked_by)) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

   private:
    std::function<void(const QUrl&)> asked_by_;
  };
  FirstRequest first_;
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
