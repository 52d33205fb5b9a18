#pragma once

// The local service as a child process of a benchmark: both fake servers
// on loopback flooding each session's first channel, with the environment
// (deployment file, test authority, a throw-away home) pointed at it.
//
// The service runs on the cores the benchmark was not given (as with
// `taskset -c 0,1 bench`), so that the measured cores spend no time on the
// server; on a machine with no core left over it shares the benchmark's,
// and says so.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace bench {

[[noreturn]] inline void fatal(const std::string& text) {
  std::fprintf(stderr, "bench: %s\n", text.c_str());
  std::exit(1);
}

// The program's arguments without "--lines N", which sets `lines` (the
// flood of each session); the rest are for the benchmark library.
// Example: {"b", "--lines", "500", "--benchmark_filter=X"} sets 500 and
// gives {"b", "--benchmark_filter=X"}.
inline std::vector<char*> take_lines_option(int argc, char** argv, std::size_t& lines) {
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--lines" && i + 1 < argc) {
      lines = std::stoul(argv[++i]);
    } else {
      rest.push_back(argv[i]);
    }
  }
  return rest;
}

// The machine's cores outside `own`; empty when `own` holds them all.
inline cpu_set_t cores_besides(const cpu_set_t& own) {
  cpu_set_t others;
  CPU_ZERO(&others);
  const long configured = ::sysconf(_SC_NPROCESSORS_CONF);
  for (long cpu = 0; cpu < configured && cpu < CPU_SETSIZE; ++cpu)
    if (!CPU_ISSET(cpu, &own)) CPU_SET(cpu, &others);
  return others;
}

// The cores as a list. Example: {2, 3, 5} gives "2,3,5".
inline std::string cores_text(const cpu_set_t& cores) {
  std::string text;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &cores)) continue;
    if (!text.empty()) text += ',';
    text += std::to_string(cpu);
  }
  return text;
}

class LocalServiceProcess {
 public:
  // Every session gets `flood` channel lines, at `flood_rate` a second
  // (0: as fast as the connection takes them); `more` are further options
  // of the service.
  LocalServiceProcess(const std::string& program, std::size_t flood, std::size_t flood_rate = 0,
                      const std::vector<std::string>& more = {}) {
    using namespace std::chrono_literals;
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/valtrice-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) fatal("no temporary folder");
    folder_ = pattern;
    std::vector<std::string> args = {program,
                                     "--out",
                                     folder_.string(),
                                     "--rate",
                                     "0",
                                     "--flood",
                                     std::to_string(flood),
                                     "--flood-rate",
                                     std::to_string(flood_rate),
                                     "--duration",
                                     "900"};
    args.insert(args.end(), more.begin(), more.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // What the service says goes to a file beside its own, not into the
    // benchmark's table.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    const std::string log = (folder_ / "service.log").string();
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A child starts on the cores of the thread that spawns it: this thread
    // moves to the others for the spawn, and back.
    cpu_set_t own;
    CPU_ZERO(&own);
    const bool known = ::sched_getaffinity(0, sizeof own, &own) == 0;
    cpu_set_t others = cores_besides(own);
    const bool apart = known && CPU_COUNT(&others) > 0 && ::sched_setaffinity(0, sizeof others, &others) == 0;
    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    if (apart) {
      ::sched_getaffinity(0, sizeof others, &others);  // as the system took it
      ::sched_setaffinity(0, sizeof own, &own);
    }
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) fatal("cannot start " + program);
    static bool told = false;
    if (std::exchange(told, true)) {
      // Said once a run.
    } else if (apart) {
      std::fprintf(stderr, "bench: the local service runs on cores %s, the benchmark on %s\n",
                   cores_text(others).c_str(), cores_text(own).c_str());
    } else {
      std::fprintf(stderr,
                   "bench: the local service shares the benchmark's cores (%s): start the benchmark on fewer "
                   "cores (taskset) to leave it some of its own\n",
                   known ? cores_text(own).c_str() : "unknown");
    }
    const auto written = folder_ / "client.env";
    for (int i = 0; i < 300 && !fs::exists(written); ++i) std::this_thread::sleep_for(100ms);
    if (!fs::exists(written)) fatal("the local service did not write its files");
    std::this_thread::sleep_for(200ms);
    ::setenv("VALTRICE_DEPLOYMENT", (folder_ / "deployment.json").c_str(), 1);
    ::setenv("SSL_CERT_FILE", (folder_ / "test-authority.pem").c_str(), 1);
    fs::create_directories(folder_ / "home");
    ::setenv("HOME", (folder_ / "home").c_str(), 1);
  }
  LocalServiceProcess(const LocalServiceProcess&) = delete;
  LocalServiceProcess& operator=(const LocalServiceProcess&) = delete;
  ~LocalServiceProcess() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The service's --out folder. A fresh folder remembers no ports, so the
  // service binds any free ones itself and keeps them there (kept_state.hpp
  // reads them back) before it writes client.env.
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = 0;
};

}  // namespace bench
