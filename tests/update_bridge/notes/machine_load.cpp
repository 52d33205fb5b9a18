/*
 * Registers a folder of fonts with Qt and loads the processor with spinning shell children, which
 * their owner starts, kills and reaps.
 */
#include "machine_load.hpp"

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFontDatabase>

#include <algorithm>
#include <string>

extern char** environ;

namespace update_test {

bool with_fallback_fonts() {
  static const bool added = [] {
    const QDir folder(QStringLiteral("/usr/share/fonts/truetype/noto"));
    const QStringList files = folder.entryList(
        {QStringLiteral("*-Regular.ttf"), QStringLiteral("*-Bold.ttf"), QStringLiteral("*Emoji.ttf")}, QDir::Files);
    for (const QString& file : files) {
      // A negative id means Qt could not load the file. The static keeps that false, so later
      // calls do not retry, while fonts added before it stay.
      if (QFontDatabase::addApplicationFont(folder.filePath(file)) < 0) return false;
    }
    return !files.isEmpty();
  }();
  return added;
}

BusyCores::BusyCores(int most) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // Counts one core when the affinity cannot be read. Eight allowed cores with `most` at 2 start
  // two loops; a `most` of zero starts none.
  const int cores = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
  // Spins while this process lives; a child inherits the cores it may run
  // on.
  const std::string spin = "while kill -0 " + std::to_string(::getpid()) + " 2>/dev/null; do :; done";
  for (int i = 0; i < std::min(cores, most); ++i) {
    const char* argv[] = {"/bin/sh", "-c", spin.c_str(), nullptr};
    pid_t child = 0;
    // A failed spawn is skipped, so count() can be lower than asked.
    if (::posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
      children_.push_back(child);
    }
  }
}

BusyCores::~BusyCores() {
  // Signals every child before waiting for one, so none spins on during the waits; waitpid then
  // leaves no zombies.
  for (const pid_t child : children_) ::kill(child, SIGKILL);
  for (const pid_t child : children_) ::waitpid(child, nullptr, 0);
}

}  // namespace update_test
