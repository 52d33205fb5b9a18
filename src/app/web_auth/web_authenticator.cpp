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
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
        info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain) {
      self->did_fail_navigation(info.url(), info.errorCode(), info.errorString());
    }
  });
  QObject::connect(page, &QWebEnginePage::renderProcessTerminated, self,
                   [self] { self->web_content_process_did_terminate(); });
  QObject::connect(page, &QWebEnginePage::newWindowRequested, self, [self](QWebEngineNewWindowRequest& request) {
    self->create_web_view(request.requestedUrl(), request.isUserInitiated());
  });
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

bool WebAuthenticator::decide_policy_for_navigation(const QUrl& url, NavigationStart start, bool main_frame) {
  // Only the page itself may hand over a ticket; a frame inside it may not.
  if (!main_frame || url.isEmpty()) return true;
  const AddressBytes text(url);
  const AddressBytes shown(web_view_ && web_view_->page() ? web_view_->page()->url() : QUrl());
  if (!flow_.navigation(text.view(), start, shown.view())) {
    // A ticket the sign-in did not send is not taken, and the navigation
    // goes nowhere: the sign-in page stays.
    return !is_ticket_address(text.view());
  }
  return !try_capture_ticket(text.view());
}

void WebAuthenticator::did_fail_navigation(const QUrl& url, int code, const QString& description) {
  // A cancelled load was judged when it began (a ticket it carried taken or
  // refused then); a failed one hands over its address's ticket only when
  // the sign-in sent it there.
  if (code == kCancelledLoad) return;
  if (!url.isEmpty() && flow_.last_navigation_from_sign_in()) {
    const AddressBytes text(url);
    if (try_capture_ticket(text.view())) return;
  }
  fail_with_error(code, description);
}

void WebAuthenticator::web_content_process_did_terminate() { fail(kStoppedResponding); }

void WebAuthenticator::create_web_view(const QUrl& url, bool user_initiated) {
  if (!web_view_ || url.isEmpty()) return;
  // Any frame of any page may ask for a new window, with an address of its
  // choosing (a data: page, a page asking for a password) that would
  // replace the sign-in page in a window without an address bar. So only a
  // link the user clicked opens, and only an https page; it is the window's
  // load, so only a sign-in page it leads to may send a ticket on.
  if (!user_initiated || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) return;
  web_view_->page()->load(url);
}

void WebAuthenticator::window_will_close() { cancel_pending(); }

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
