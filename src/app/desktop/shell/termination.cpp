#include "app/desktop/shell/termination.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace app::desktop {
namespace {

int termination_pipe[2] = {-1, -1};
volatile std::sig_atomic_t requested = 0;

// Ends the program by the termination signal, as if nothing handled it.
extern "C" void end_now(int) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGTERM, &fallback, nullptr);
  ::raise(SIGTERM);
}

extern "C" void request_termination(int) {
  const int saved = errno;
  if (requested) {
    // Asked again: the orderly quit is not wanted any longer.
    end_now(SIGTERM);
  }
  requested = 1;
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(termination_pipe[1], &byte, 1);
  // The byte is read by the event loop, which a main thread stuck in work
  // of its own never reaches: the alarm ends the program then.
  ::alarm(kTerminationGraceSeconds);
  errno = saved;
}

}  // namespace

void quit_on_termination_signals(QObject* parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, termination_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(termination_pipe[0], QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
    char bytes[16];
    while (::read(termination_pipe[0], bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::quit();
  });
  struct sigaction grace {};
  grace.sa_handler = end_now;
  ::sigemptyset(&grace.sa_mask);
  ::sigaction(SIGALRM, &grace, nullptr);
  struct sigaction action {};
  action.sa_handler = request_termination;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace app::desktop
