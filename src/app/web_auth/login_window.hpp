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

// A page whose scripts' alerts, confirms and prompts show only for the
// documents it trusts. The web engine titles each with the page's address,
// whichever frame asked, and a prompt's answer goes to the frame: a frame of
// another site would ask for a password in the sign-in page's name. A
// refused dialog shows nothing and answers as one dismissed (confirm false,
// prompt null); the web engine's own question whether the page may leave
// is answered yes, as a frame has no say over where the page goes.
class GuardedDialogsPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  // Whether the document of `origin` (its security origin, empty when it
  // has none) may show a dialog.
  virtual bool trusts(const QUrl& origin) const = 0;

  void javaScriptAlert(const QUrl& origin, const QString& message) override;
  bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
  bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& value, QString* result) override;
};

class LoginPage : public GuardedDialogsPage {
 public:
  LoginPage(QWebEngineProfile* profile, WebAuthenticator* owner, QObject* parent);
  ~LoginPage() override;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override;
  // Console messages name their source address; none is ever written out.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
  // Only the sign-in's own pages.
  bool trusts(const QUrl& origin) const override;

 private:
  WebAuthenticator* owner_;
  LoginRequests requests_;
};

// A window a page asked for, never shown, which only learns who asked: the
// request for a new window does not name the document behind it, the new
// window's first request does. That request, and every later one, goes no
// further. Nothing in it is shown, so no dialog either.
class OpenedWindow : public GuardedDialogsPage {
 public:
  // `asked_by` gets the origin of the document that asked for the window
  // (empty when the web engine names none), once, from within the web
  // engine's call.
  OpenedWindow(QWebEngineProfile* profile, std::function<void(const QUrl&)> asked_by);
  ~OpenedWindow() override;
  // Takes the new window `request` is for.
  void take(QWebEngineNewWindowRequest& request);

 protected:
  bool trusts(const QUrl&) const override { return false; }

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
