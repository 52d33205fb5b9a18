#include "app/desktop/shell/termination.hpp"
#include "update_bridge/notes/renderer.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace app::desktop {
namespace {

int termination_pipe[2] = {-1, -1};
// The signal of the first request, 0 before one came: the program that
// cannot quit in order ends by it, so its parent reads an interrupt as an
// interrupt.
volatile std::sig_atomic_t requested = 0;

// Ends the program by the signal that asked it to, as if nothing handled
// that signal. Called from the alarm too, which is not the request.
extern "C" void end_now(int) {
  const int signal = requested != 0 ? int(requested) : SIGTERM;
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  // Delivered while this handler runs only if the signal is not blocked in
  // it: the request's own handler blocks it, so unblock it first.
  sigset_t unblock;
  ::sigemptyset(&unblock);
  ::sigaddset(&unblock, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal);
}

extern "C" void request_termination(int signal) {
  const int saved = errno;
  if (requested) {
    // Asked again: the orderly quit is not wanted any longer, and the
    // latest request says how the program ends.
    requested = signal;
    end_now(signal);
  }
  requested = signal;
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

int settle_before_teardown(int status) {
  // A step that outlasts the wait (the machine's list of fonts read the
  // first time, on a machine of thousands) would hold the program past the
  // second it may take to quit.
  if (update_bridge::ReleaseNotesRenderer::wait_for_conversions(std::chrono::milliseconds(kTeardownWaitMilliseconds)))
    return status;
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace app::desktop
