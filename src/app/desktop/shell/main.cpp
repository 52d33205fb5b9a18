#include <csignal>

#include "app/desktop/shell/run.hpp"

int main(int argc, char** argv) {
  // Writes to a closed socket must fail with an error, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  return app::desktop::run(argc, argv);
}
