#include "app/web_auth/login_process.hpp"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <string>
#include <utility>

#include "app/web_auth/ticket_capture.hpp"
#include "bgs/model/wiping_allocator.hpp"

namespace app::web_auth {

namespace {

// The texts of the window's own failures, as the linked window sends them.
constexpr const char* kNotLoaded = "the Battle.net login window could not be loaded";
constexpr const char* kStoppedResponding = "Battle.net's authentication page stopped responding";
constexpr const char* kCancelled = "Battle.net authentication was cancelled";

// How long a helper told to end may take before it is stopped.
constexpr int kEndingMilliseconds = 5000;

error::Error authentication(std::string text) { return error::Error::authentication(std::move(text)); }

}  // namespace

LoginProcess::LoginProcess(connection::WebLoginReply reply) : reply_(std::move(reply)) {}

std::unique_ptr<LoginProcess> LoginProcess::open(const QString& helper, const connection::LoginPageAddress& address,
                                                 connection::WebLoginReply reply) {
  std::unique_ptr<LoginProcess> login(new LoginProcess(std::move(reply)));
  // Owned by the application, so that a helper still ending when the
  // program quits is stopped with it rather than left behind.
  auto* process = new QProcess(QCoreApplication::instance());
  login->process_ = process;
  process->setProgram(helper);
  // Its own messages (the web engine's among them) go where the program's do.
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  LoginProcess* self = login.get();
  QObject::connect(process, &QProcess::readyReadStandardOutput, self, [self] { self->read_lines(); });
  QObject::connect(process, &QProcess::finished, self, [self] { self->ended(); });
  process->start();
  if (!process->waitForStarted()) {
    login->answer(std::unexpected(authentication(kNotLoaded)));
    return nullptr;
  }
  process->write(QByteArray::fromStdString(address.url + "\n" + address.host + "\n"));
  return login;
}

LoginProcess::~LoginProcess() { let_go(); }

void LoginProcess::close() {
  answer(std::unexpected(authentication(kCancelled)));
  let_go();
}

void LoginProcess::read_lines() {
  if (!process_) return;
  partial_ += process_->readAllStandardOutput();
  for (qsizetype end = partial_.indexOf('\n'); end >= 0; end = partial_.indexOf('\n')) {
    QByteArray line = partial_.left(end);
    // The line may hold the ticket: the buffer's copy goes at once.
    bgs::model::wipe_memory(partial_.data(), std::size_t(end + 1));
    partial_.remove(0, end + 1);
    const QByteArray prefix(kLoginLinePrefix);
    if (line.startsWith(prefix + "ticket ")) {
      const std::size_t start = std::size_t(prefix.size()) + 7;
      const std::string_view ticket(line.constData() + start, std::size_t(line.size()) - start);
      bool valid = !ticket.empty() && ticket.size() <= kMaxTicketBytes;
      for (char c : ticket) valid = valid && c >= 0x21 && c <= 0x7E;
      if (valid) {
        bgs::model::SecretBuffer bytes(ticket.begin(), ticket.end());
        if (auto secret = bgs::model::SecretBytes::make(std::move(bytes))) {
          answer(std::move(*secret));
        } else {
          answer(std::unexpected(secret.error()));
        }
      } else {
        answer(std::unexpected(authentication(kStoppedResponding)));
      }
    } else if (line.startsWith(prefix + "failure ")) {
      answer(std::unexpected(authentication(line.mid(prefix.size() + 8).toStdString())));
    }
    bgs::model::wipe_memory(line.data(), std::size_t(line.size()));
  }
}

void LoginProcess::ended() {
  read_lines();
  answer(std::unexpected(authentication(kStoppedResponding)));
  if (process_) process_->deleteLater();
  process_ = nullptr;
}

void LoginProcess::answer(connection::WebLoginResult result) {
  std::optional<connection::WebLoginReply> reply = std::exchange(reply_, std::nullopt);
  if (reply) (void)std::move(*reply).send(std::move(result));
}

void LoginProcess::let_go() {
  QProcess* process = std::exchange(process_, nullptr);
  if (!process) return;
  QObject::disconnect(process, nullptr, this, nullptr);
  if (process->state() == QProcess::NotRunning) {
    process->deleteLater();
    return;
  }
  // Told to close its window and end; stopped if it has not in time. It
  // deletes itself once it has ended.
  process->write("close\n");
  process->closeWriteChannel();
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  QTimer::singleShot(kEndingMilliseconds, process, [process] { process->kill(); });
}

}  // namespace app::web_auth
