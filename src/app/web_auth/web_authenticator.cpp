#include "app/web_auth/web_authenticator.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QSslCertificate>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineView>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/web_auth/chain_trust.hpp"
#include "app/web_auth/login_profile.hpp"
#include "app/web_auth/login_window.hpp"
#include "app/web_auth/ticket_capture.hpp"
#include "bgs/model/wiping_allocator.hpp"

namespace app::web_auth {

namespace {

[[noreturn]] void fatal(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::abort();
}

error::Error authentication(std::string text) { return error::Error::authentication(std::move(text)); }

// An address as the bytes the capture rule reads. It may carry a ticket, so
// the copy is wiped as soon as the rule is done with it.
class AddressBytes {
 public:
  explicit AddressBytes(const QUrl& url) : bytes_(url.toEncoded()) {}
  ~AddressBytes() {
    if (!bytes_.isEmpty()) bgs::model::wipe_memory(bytes_.data(), std::size_t(bytes_.size()));
  }
  AddressBytes(const AddressBytes&) = delete;
  AddressBytes& operator=(const AddressBytes&) = delete;
  std::string_view view() const { return {bytes_.constData(), std::size_t(bytes_.size())}; }

 private:
  QByteArray bytes_;
};

// The web view checks certificates against its own store. A chain it
// refuses is accepted only when the program's own connections would trust
// it for the same host; every other certificate error stays an error.
void judge_certificate(const QWebEngineCertificateError& error) {
  QWebEngineCertificateError answer = error;
  std::vector<std::string> chain;
  for (const QSslCertificate& cert : error.certificateChain()) {
    const QByteArray der = cert.toDer();
    chain.emplace_back(der.constData(), std::size_t(der.size()));
  }
  const std::string host = error.url().host(QUrl::FullyEncoded).toStdString();
  if (error.isOverridable() && chain_is_trusted(chain, host)) {
    answer.acceptCertificate();
  } else {
    answer.rejectCertificate();
  }
}

void centre(QWidget* window) {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = window->frameGeometry();
    area.moveCenter(screen->availableGeometry().center());
    window->move(area.topLeft());
  }
}

}  // namespace

std::unique_ptr<WebAuthenticator> WebAuthenticator::open(LoginProfile& profile,
                                                         const connection::LoginPageAddress& address,
                                                         connection::WebLoginReply reply) {
  // The address comes from the network, checked by the logon layer; should
  // the web view still not take it, the login fails instead of the program.
  const QUrl url(QString::fromStdString(address.url), QUrl::StrictMode);
  if (!url.isValid() || url.isRelative() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
    (void)std::move(reply).send(std::unexpected(authentication(kUnloadableAddress)));
    return nullptr;
  }

  auto authenticator = std::make_unique<WebAuthenticator>(std::move(reply), address.url);
  WebAuthenticator* self = authenticator.get();
  auto window = std::make_unique<LoginWindow>(self);
  auto* view = new QWebEngineView(window.get());
  auto* page = new LoginPage(profile.profile(), self, view);
  view->setPage(page);
  view->resize(kWidth, kHeight);

  QObject::connect(page, &QWebEnginePage::loadingChanged, self, [self](const QWebEngineLoadingInfo& info) {
    // An HTTP error status still shows the server's page (a login form may
    // answer a wrong password with 401); only a load that brought no page
    // of the server's is a failure.
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
      self->did_show_page();
    } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
      if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        self->did_show_page();
      } else {
        self->did_fail_navigation(info.url(), info.errorCode(), info.errorString());
      }
    }
  });
  QObject::connect(page, &QWebEnginePage::renderProcessTerminated, self,
                   [self] { self->web_content_process_did_terminate(); });
  QObject::connect(page, &QWebEnginePage::newWindowRequested, self,
                   [self](QWebEngineNewWindowRequest& request) { self->create_web_view(request); });
  QObject::connect(page, &QWebEnginePage::certificateError, self, &judge_certificate);

  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  window->resize(kWidth, kHeight);
  window->setWindowTitle(QString::fromUtf8(kTitle));
  centre(window.get());
  window->show();
  window->raise();
  window->activateWindow();

  self->set_web_view(view);
  self->set_window(std::move(window));
  page->load(url);
  return authenticator;
}

WebAuthenticator::WebAuthenticator(connection::WebLoginReply reply, std::string_view sign_in_address)
    : reply_(std::move(reply)), flow_(sign_in_address) {}

WebAuthenticator::~WebAuthenticator() {
  // The page goes with the window; nothing it reports on its way out is a
  // result of the login.
  if (web_view_ && web_view_->page()) QObject::disconnect(web_view_->page(), nullptr, this, nullptr);
  window_.reset();
}

void WebAuthenticator::set_window(std::unique_ptr<QWidget> window) {
  if (window_) fatal("authentication window is initialized once");
  window_ = std::move(window);
}

void WebAuthenticator::set_web_view(QWebEngineView* view) {
  if (web_view_) fatal("web view is initialized once");
  web_view_ = view;
}

void WebAuthenticator::close() {
  cancel_pending();
  if (window_) window_->close();
}

std::optional<connection::WebLoginReply> WebAuthenticator::take_reply() { return std::exchange(reply_, std::nullopt); }

void WebAuthenticator::hide_window() {
  if (window_) window_->hide();
}

namespace {

bool is_plain_http(const QUrl& url) { return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0; }

}  // namespace

bool WebAuthenticator::decide_policy_for_navigation(const QUrl& url, NavigationStart start, bool main_frame) {
  // A frame inside the page never sends the page anywhere this way; what it
  // asks of the main frame comes as the main frame's navigation.
  if (!main_frame || url.isEmpty()) return true;
  const AddressBytes text(url);
  // A new window another site asked for loads as that site's navigation,
  // from a page that is not the sign-in's. The window begins that load
  // before any other of its own, so it is the window's next navigation,
  // whatever the web engine makes of its address.
  const bool from_elsewhere = start == NavigationStart::Window && std::exchange(opening_from_elsewhere_, false);
  if (from_elsewhere) start = NavigationStart::Page;
  const AddressBytes shown(from_elsewhere                   ? QUrl()
                           : web_view_ && web_view_->page() ? web_view_->page()->url()
                                                            : QUrl());
  const bool may_be_sign_in = flow_.navigation(text.view(), start, shown.view());
  // What the sign-in cannot have sent goes nowhere, and the page shown
  // stays: a ticket of someone else's choosing, or a page without TLS in a
  // window that has no address bar to show it. A ticket after the result
  // was sent has nothing left to do.
  if (is_ticket_address(text.view())) return may_be_sign_in && reply_.has_value();
  if (is_plain_http(url)) return may_be_sign_in;
  return true;
}

bool WebAuthenticator::judge_request(const QUrl& url, const QUrl& initiator, bool main_frame) {
  const AddressBytes text(url);
  const bool ticket_address = is_ticket_address(text.view());
  if (!ticket_address && !(main_frame && is_plain_http(url))) return false;
  // Only here is it known who asked: the navigation callback reports a
  // frame's move of the whole page as the page's own.
  const QByteArray origin = initiator.toEncoded();
  const bool from_sign_in =
      main_frame && flow_.request(text.view(), std::string_view(origin.constData(), std::size_t(origin.size())));
  if (!ticket_address) return !from_sign_in;
  // Nothing is ever asked of the ticket address itself: the ticket goes
  // from here or nowhere.
  if (main_frame) sign_in_sent_ticket_address_ = from_sign_in;
  if (from_sign_in) try_capture_ticket(text.view());
  return true;
}

void WebAuthenticator::did_fail_navigation(const QUrl& url, int code, const QString& description) {
  // A cancelled load never ends the login.
  if (code == kCancelledLoad) return;
  if (!url.isEmpty()) {
    const AddressBytes text(url);
    // A ticket address was dealt with at its request and blocked there.
    // When the sign-in sent it there, its ticket was not one (the login
    // has nothing left to wait for); when something else did, it was
    // refused, and the sign-in goes on.
    if (is_ticket_address(text.view())) {
      if (!sign_in_sent_ticket_address_) return;
    } else if (page_shown_ && !flow_.is_sign_in_page(text.view())) {
      // A page the sign-in does not own that fails (a help site that is
      // down, reached by a link) shows its error in the window, and the
      // user may go back (the view's menu) and sign in. Before the login
      // page ever showed, there is nothing to go back to.
      return;
    }
  }
  fail_with_error(code, description);
}

void WebAuthenticator::did_show_page() { page_shown_ = true; }

void WebAuthenticator::web_content_process_did_terminate() { fail(kStoppedResponding); }

void WebAuthenticator::create_web_view(QWebEngineNewWindowRequest& request) {
  const QUrl url = request.requestedUrl();
  if (!web_view_ || url.isEmpty()) return;
  // Any frame of any page may ask for a new window, with an address of its
  // choosing (a data: page, a page asking for a password) that would
  // replace the sign-in page in a window without an address bar. So only a
  // link the user clicked opens, and only an https page.
  if (!request.isUserInitiated() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) return;
  // A frame of another site the user clicked asks as the sign-in page's
  // own links do; only the window's first request tells them apart.
  opened_window_ = std::make_unique<OpenedWindow>(web_view_->page()->profile(), [this, url](const QUrl& asked_by) {
    QMetaObject::invokeMethod(
        this, [this, url, asked_by] { open_in_window(url, asked_by); }, Qt::QueuedConnection);
  });
  opened_window_->take(request);
}

void WebAuthenticator::open_in_window(const QUrl& url, const QUrl& asked_by) {
  opened_window_.reset();
  if (!web_view_) return;
  const bool by_sign_in = is_sign_in_page(asked_by);
  // Left set by a load of another site's window not begun yet, which this
  // one replaces: in doubt, not the window's own.
  if (!by_sign_in) opening_from_elsewhere_ = true;
  web_view_->page()->load(url);
}

void WebAuthenticator::window_will_close() { cancel_pending(); }

bool WebAuthenticator::is_sign_in_page(const QUrl& url) const {
  const QByteArray text = url.toEncoded();
  return flow_.is_sign_in_page(std::string_view(text.constData(), std::size_t(text.size())));
}

bool WebAuthenticator::try_capture_ticket(std::string_view url) {
  std::optional<bgs::model::SecretBytes> ticket = capture_ticket(url);
  if (!ticket) return false;
  std::optional<connection::WebLoginReply> reply = take_reply();
  // A ticket after the result was sent is dropped (and wiped with it).
  if (!reply) return true;
  // When the network thread stopped waiting, the ticket comes back and is
  // wiped as it goes.
  (void)std::move(*reply).send(std::move(*ticket));
  hide_window();
  return true;
}

void WebAuthenticator::fail(std::string text) {
  std::optional<connection::WebLoginReply> reply = take_reply();
  if (!reply) return;
  (void)std::move(*reply).send(std::unexpected(authentication(std::move(text))));
  hide_window();
}

void WebAuthenticator::fail_with_error(int code, const QString& description) {
  fail(fmt::format(fmt::runtime(kPageFailedFormat), code, description.toStdString()));
}

void WebAuthenticator::cancel_pending() {
  std::optional<connection::WebLoginReply> reply = take_reply();
  if (!reply) return;
  (void)std::move(*reply).send(std::unexpected(error::Error::authentication_cancelled(kCancelled)));
}

}  // namespace app::web_auth
