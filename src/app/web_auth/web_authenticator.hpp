#pragma once

// The controller of the web login window: shows the Battle.net login page
// of a web challenge, watches every navigation, and sends back on the
// one-shot reply either the ticket of the page's final redirect to
// http://localhost:0/?ST=… or the reason there is none. Exactly one result
// is sent. The window, its view and this object live on the main thread;
// only the reply crosses to the network thread.

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/connection/client_event.hpp"
#include "app/connection/login_page_address.hpp"
#include "app/web_auth/sign_in_flow.hpp"
#include "app/web_auth/web_login.hpp"

class QWebEngineNewWindowRequest;
class QWebEngineView;
class QWidget;

namespace app::web_auth {

class LoginProfile;
class OpenedWindow;

// The failure texts sent as Error::Authentication.
inline constexpr const char* kPageFailedFormat = "Battle.net authentication page failed ({}): {}";
inline constexpr const char* kStoppedResponding = "Battle.net's authentication page stopped responding";
inline constexpr const char* kCancelled = "Battle.net authentication was cancelled";
// Sent when the address of the challenge cannot be loaded at all.
inline constexpr const char* kUnloadableAddress = "Battle.net returned an unexpected authentication URL";

// The web engine's code for a load that was cancelled (by us, by the user,
// or by a newer navigation); such a load never ends the login.
inline constexpr int kCancelledLoad = -3;

class WebAuthenticator : public QObject, public WebLogin {
 public:
  // The window's title and content size.
  static constexpr const char* kTitle = "Valtrice — Battle.net Authentication";
  static constexpr int kWidth = 980;
  static constexpr int kHeight = 760;

  // Opens the login window on `address` with the login profile and returns
  // its controller, pending. An address the web view cannot load is
  // answered at once on `reply` and no window opens (null is returned).
  // Main thread.
  static std::unique_ptr<WebAuthenticator> open(LoginProfile& profile, const connection::LoginPageAddress& address,
                                                connection::WebLoginReply reply);

  // `sign_in_address`: the login page's address; only navigations its
  // pages send may hand over a ticket (SignInFlow).
  WebAuthenticator(connection::WebLoginReply reply, std::string_view sign_in_address);
  // A controller released while pending closes the reply unanswered.
  ~WebAuthenticator() override;

  QWidget* window() const { return window_.get(); }
  QWebEngineView* web_view() const { return web_view_; }
  // Each is set once; a second time is a programming error.
  void set_window(std::unique_ptr<QWidget> window);
  void set_web_view(QWebEngineView* view);

  // The owner's end of a login: a pending one is answered as cancelled,
  // then the window closes. Main thread.
  void close() override;

  // What the page and the window report. Main thread; called by the login
  // page and the window.
  // A navigation is about to start; false cancels it. A navigation of the
  // main frame to a ticket address or a plain http page goes on only when
  // it may be the sign-in's, to be judged again at its request.
  bool decide_policy_for_navigation(const QUrl& url, NavigationStart start, bool main_frame);
  // The web engine is about to ask for `url`, on behalf of the document of
  // `initiator` (empty when the window asked). Returns whether the request
  // is blocked. A ticket address is always blocked, its ticket taken when
  // the sign-in sent the main frame there; a plain http page for the main
  // frame is blocked unless the sign-in sent it there.
  bool judge_request(const QUrl& url, const QUrl& initiator, bool main_frame);
  // A load of the page failed; `url` is the address that failed. Once a
  // page was shown, only a sign-in page's failure, or a ticket address the
  // sign-in sent without a ticket, ends the login.
  void did_fail_navigation(const QUrl& url, int code, const QString& description);
  // A load ended with a page shown, the server's (an HTTP error status
  // included).
  void did_show_page();
  void web_content_process_did_terminate();
  // The page asked for a new window: a link the user clicked to an https
  // page opens in this one; nothing else does. It is the window's own load
  // only when a sign-in page asked for it; else it is as a page's
  // navigation from elsewhere, and no ticket it leads to is taken.
  void create_web_view(QWebEngineNewWindowRequest& request);
  void window_will_close();
  // Whether `url` (an address or an origin) is one of the sign-in's own
  // pages; only they may put up a dialog in the window.
  bool is_sign_in_page(const QUrl& url) const;

  // The capture rule applied to one address; true when it was a ticket
  // address and was dealt with (sent, or wiped when a result was already
  // sent). Main thread.
  bool try_capture_ticket(std::string_view url);
  // Sends the failure text when still pending, and hides the window.
  void fail(std::string text);
  void fail_with_error(int code, const QString& description);
  // Sends "Battle.net authentication was cancelled" when still pending; the
  // window is left to its owner.
  void cancel_pending();

 private:
  std::optional<connection::WebLoginReply> take_reply();
  void hide_window();
  // Loads the address a new window asked for, once the document that asked
  // for it (`asked_by`, its origin) is known.
  void open_in_window(const QUrl& url, const QUrl& asked_by);

  std::optional<connection::WebLoginReply> reply_;
  SignInFlow flow_;
  // Whether any load showed a page yet.
  bool page_shown_ = false;
  // Whether the last ticket address asked for was the sign-in's.
  bool sign_in_sent_ticket_address_ = false;
  std::unique_ptr<QWidget> window_;
  QWebEngineView* web_view_ = nullptr;  // owned by the window
  // The new window last asked for, until it names who asked.
  std::unique_ptr<OpenedWindow> opened_window_;
  // Whether the window is loading a new window that no sign-in page asked
  // for: that load is not the window's own.
  bool opening_from_elsewhere_ = false;
};

}  // namespace app::web_auth
