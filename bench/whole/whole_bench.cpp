// The whole program as a user meets it: the real executable on the X
// display this benchmark is given (run it under xvfb-run), against the local
// service, each start in a fresh home.
//
// - Start: exec to the first mapped window, and to the service answering
//   the first channel join (the session is up: CONNECTED follows at once).
// - Memory: resident memory idle in a busy session, 7 open channels (all
//   the chat protocol's channel index holds) of 200 members each while the
//   service talks at 20 lines a second, after 60 s, and with Memory/600
//   after 60 s and 10 minutes; Memory/long, a window left open all day,
//   lived through in 15 minutes, and Memory/hour, an hour of the busy
//   session at its own pace (see there).
// - Login: resident memory of the program and of its whole process tree
//   (the login helper and the web engine's processes under it) with the
//   web login window open and once it is closed, against the session
//   without one, and whether the web engine library is in the program.
// - Idle: the processor time and the wake-ups of the program in a session
//   where nothing happens (the service sends nothing, the pointer rests,
//   the keyboard is in the bare window),
//   over 60 s, side by side with the bare window over the same 60 s, and
//   with a program whose one thread only waits on a quiet loopback
//   connection with the network thread's 200 ms read time-out (the Part
//   keeps that time-out, so its wake-ups are the floor): `floor_*` is that
//   program, and `us_per_wakeup` against `floor_us_per_wakeup` shows what a
//   wake-up of the client costs beyond the time-out's own. `sized_floor_*`
//   is the same program keeping as much memory resident as the client
//   (`rss_mb`): on a virtual machine with shadow page tables a wake-up
//   costs more the more a process keeps mapped, so that floor is the one
//   the client's wake-ups compare with.
// - Idle/caret: the same idle session with the keyboard in the window (the
//   composer's caret blinks) and then in the bare window, one span each:
//   what the blinking caret costs beyond the window at rest.
//
// The reference, in the same binary, is a bare Qt program showing a window
// of the same size: the figures are its counters against Start/bare and
// Memory/bare.
//
// Run: xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/whole/whole_bench
// VALTRICE_BENCH_EXECUTABLE names another build of the program to measure
// (an older one, to compare against), with the same local service.

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "child_process.hpp"
#include "client_home.hpp"
#include "process_tree.hpp"
#include "x_display.hpp"

namespace {

std::string executable() {
  const char* other = std::getenv("VALTRICE_BENCH_EXECUTABLE");
  return other && *other ? other : VALTRICE_EXECUTABLE;
}

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using process_harness::ChildProcess;
using process_harness::XDisplay;

[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "whole_bench: %s\n", text.c_str());
  std::exit(1);
}

double ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A throw-away home; the benchmark cannot go on without one.
struct TempHome : process_harness::TempHome {
  TempHome() : process_harness::TempHome("valtrice-bench-") {
    if (root().empty()) fatal("cannot make a temporary folder");
  }
};

// The local service in a folder of its own; every client session counts.
struct Service {
  TempHome home;
  std::unique_ptr<ChildProcess> process;
  int sessions = 0;

  explicit Service(std::vector<std::string> options) {
    std::vector<std::string> argv = {VALTRICE_LOCAL_SERVICE, "--out", (home.root() / "service").string(), "--duration",
                                     "3600"};
    argv.insert(argv.end(), options.begin(), options.end());
    process = std::make_unique<ChildProcess>(argv);
    if (!process->wait_for_line("Start the client with", 30s)) fatal("the local service did not start");
  }
  std::vector<std::string> client_environment(const fs::path& home_root) const {
    return process_harness::client_environment(home_root, home.root() / "service");
  }
};

XDisplay& display() {
  static XDisplay x;
  if (!x.opened()) fatal("no X display: run under xvfb-run");
  return x;
}

// Stored settings of a user who keeps these channels open.
void keep_channels_open(const fs::path& home_root, const std::vector<int>& numbers) {
  fs::create_directories(home_root / "config/Valtrice");
  std::string lines;
  for (int n : numbers) lines += fmt::format("{}public:{}", lines.empty() ? "" : "\\n", n);
  std::ofstream(home_root / "config/Valtrice/Valtrice.ini") << "[General]\nopenChannels=\"" << lines << "\"\n";
}

bool web_engine_loaded(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("libQt6WebEngineCore") != std::string::npos) return true;
  return false;
}

void report_kib(benchmark::State& state, const char* name, std::optional<long> kib) {
  state.counters[name] = kib ? double(*kib) / 1024.0 : -1;
}

// ---- Start ----

// The program's own start-up marks ("valtrice start-up: <step> <ns>", on the
// monotonic clock this process reads too), as milliseconds after exec.
void add_startup_marks(ChildProcess& client, std::map<std::string, double>& totals) {
  (void)client.wait_for_line("valtrice start-up: first expose", 10s);
  const auto start_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(client.start_time().time_since_epoch());
  const std::string prefix = "valtrice start-up: ";
  for (const std::string& line : client.lines()) {
    const auto space = line.rfind(' ');
    if (line.rfind(prefix, 0) != 0 || space == std::string::npos || space < prefix.size()) continue;
    const std::string step = line.substr(prefix.size(), space - prefix.size());
    const double at = double(std::stoll(line.substr(space + 1)) - start_ns.count()) / 1e6;
    totals[step] += at;
  }
}

void BM_Start(benchmark::State& state) {
  Service service({"--rate", "3"});
  double window_total = 0, connected_total = 0;
  std::map<std::string, double> marks;
  for (auto _ : state) {
    TempHome home;
    auto environment = service.client_environment(home.root());
    environment.push_back("VALTRICE_STARTUP_TRACE=1");
    ChildProcess client({executable()}, environment);
    const auto mapped = display().wait_for_map(client.pid(), 60s);
    if (!mapped) fatal("the window was not mapped");
    const auto joined =
        service.process->wait_for_line(fmt::format("channel join {} answered", service.sessions + 1), 60s);
    if (!joined) fatal("the session did not come up");
    add_startup_marks(client, marks);
    ++service.sessions;
    const double window = ms(mapped->when - client.start_time());
    const double connected = ms(*joined - client.start_time());
    window_total += window;
    connected_total += connected;
    state.SetIterationTime(connected / 1000.0);
    client.signal(SIGTERM);
    if (!client.wait_for_exit(30s)) fatal("the program did not end on SIGTERM");
  }
  state.counters["window_ms"] = window_total / double(state.iterations());
  state.counters["connected_ms"] = connected_total / double(state.iterations());
  for (const auto& [step, total] : marks) state.counters["at " + step] = total / double(state.iterations());
}
BENCHMARK(BM_Start)->Name("Start/valtrice")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_StartBare(benchmark::State& state) {
  double window_total = 0;
  for (auto _ : state) {
    ChildProcess bare({VALTRICE_BARE_WINDOW}, {"QT_QPA_PLATFORM=xcb"});
    const auto mapped = display().wait_for_map(bare.pid(), 60s);
    if (!mapped) fatal("the bare window was not mapped");
    const double window = ms(mapped->when - bare.start_time());
    window_total += window;
    state.SetIterationTime(window / 1000.0);
  }
  state.counters["window_ms"] = window_total / double(state.iterations());
}
BENCHMARK(BM_StartBare)->Name("Start/bare")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// ---- Memory ----

// The program in a fresh home whose user keeps the seven public channels
// open, once all seven are joined.
std::unique_ptr<ChildProcess> start_in_seven_channels(Service& service, const TempHome& home) {
  keep_channels_open(home.root(), {1033, 1034, 1027, 1028, 1030, 1031, 1032});
  auto client =
      std::make_unique<ChildProcess>(std::vector<std::string>{executable()}, service.client_environment(home.root()));
  if (!display().wait_for_map(client->pid(), 60s)) fatal("the window was not mapped");
  if (!service.process->wait_for_line("channel join 7 answered", 60s)) fatal("the seven channels were not joined");
  return client;
}

// Waits until `when`, keeping the service's output drained.
void drain_until(Service& service, std::chrono::steady_clock::time_point when) {
  while (std::chrono::steady_clock::now() < when) (void)service.process->wait_for_line("session 1 ended", 1s);
}

void BM_Memory(benchmark::State& state) {
  const auto idle = std::chrono::seconds(state.range(0));
  Service service({"--rate", "0", "--talk", "20", "--members", "200"});
  for (auto _ : state) {
    TempHome home;
    const auto client_process = start_in_seven_channels(service, home);
    ChildProcess& client = *client_process;
    const auto connected = std::chrono::steady_clock::now();
    const auto sample_at = [&](std::chrono::seconds after) {
      drain_until(service, connected + after);
      const auto kib = client.resident_kib();
      if (!kib) fatal("the program ended during the busy session");
      return kib;
    };
    report_kib(state, "rss_60s_mb", sample_at(60s));
    if (idle > 60s) report_kib(state, "rss_end_mb", sample_at(idle));
    state.counters["web_engine_loaded"] = web_engine_loaded(client.pid()) ? 1 : 0;
    state.SetIterationTime(ms(std::chrono::steady_clock::now() - connected) / 1000.0);
  }
}
BENCHMARK(BM_Memory)->Name("Memory")->Arg(60)->Arg(600)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_MemoryBare(benchmark::State& state) {
  for (auto _ : state) {
    ChildProcess bare({VALTRICE_BARE_WINDOW}, {"QT_QPA_PLATFORM=xcb"});
    const auto mapped = display().wait_for_map(bare.pid(), 60s);
    if (!mapped) fatal("the bare window was not mapped");
    std::this_thread::sleep_for(5s);
    report_kib(state, "rss_mb", bare.resident_kib());
    state.SetIterationTime(5);
  }
}
BENCHMARK(BM_MemoryBare)->Name("Memory/bare")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// ---- Idle ----

// By thread: the processor time in nanoseconds and the times it went to
// sleep and woke again, from /proc.
struct ThreadActivity {
  long long cpu_ns = 0;
  long long wakeups = 0;
};
using Activity = std::map<std::string, ThreadActivity>;

Activity activity_of(pid_t pid) {
  Activity a;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    ThreadActivity& t = a[task.path().filename().string()];
    std::ifstream(task.path() / "schedstat") >> t.cpu_ns;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) t.wakeups = std::stoll(line.substr(line.find(':') + 1));
  }
  return a;
}

// What the threads did between two readings; a thread that ended in
// between (Qt's pooled threads end when idle) counts for nothing.
ThreadActivity activity_between(const Activity& start, const Activity& end) {
  ThreadActivity sum;
  for (const auto& [thread, t] : end) {
    const auto before = start.find(thread);
    const ThreadActivity zero;
    const ThreadActivity& b = before == start.end() ? zero : before->second;
    sum.cpu_ns += t.cpu_ns - b.cpu_ns;
    sum.wakeups += t.wakeups - b.wakeups;
  }
  return sum;
}

void BM_Idle(benchmark::State& state) {
  const auto span = std::chrono::seconds(state.range(0));
  Service service({"--rate", "0"});
  for (auto _ : state) {
    TempHome home;
    ChildProcess bare({VALTRICE_BARE_WINDOW}, {"QT_QPA_PLATFORM=xcb"});
    ChildProcess timeout_floor({VALTRICE_READ_TIMEOUT_FLOOR});
    ChildProcess client({executable()}, service.client_environment(home.root()));
    const auto bare_window = display().wait_for_map(bare.pid(), 60s);
    if (!bare_window) fatal("the bare window was not mapped");
    if (!display().wait_for_map(client.pid(), 60s)) fatal("the window was not mapped");
    if (!service.process->wait_for_line("channel join 1 answered", 60s)) fatal("the session did not come up");
    // The keyboard is in the other window, as while the user works elsewhere.
    // Left to the X server's default (the window under the pointer, at the
    // screen's centre) it lands in the program's window, whose composer then
    // blinks its caret: what Idle/caret measures.
    display().give_focus(bare_window->window);
    // The connection overlay fades away and the first member lists arrive.
    std::this_thread::sleep_for(5s);
    // The same floor in a process that keeps as much memory resident as the
    // program now does.
    const long client_kib = client.resident_kib().value_or(0);
    ChildProcess sized_floor({VALTRICE_READ_TIMEOUT_FLOOR, std::to_string(client_kib / 1024)});
    const auto sized_by = std::chrono::steady_clock::now() + 30s;
    while (sized_floor.resident_kib().value_or(0) < client_kib * 9 / 10) {
      if (std::chrono::steady_clock::now() > sized_by) fatal("the sized floor did not grow to the program's size");
      std::this_thread::sleep_for(50ms);
    }
    const Activity client_start = activity_of(client.pid());
    const Activity bare_start = activity_of(bare.pid());
    const Activity floor_start = activity_of(timeout_floor.pid());
    const Activity sized_floor_start = activity_of(sized_floor.pid());
    const auto from = std::chrono::steady_clock::now();
    drain_until(service, from + span);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    const ThreadActivity client_did = activity_between(client_start, activity_of(client.pid()));
    const ThreadActivity bare_did = activity_between(bare_start, activity_of(bare.pid()));
    const ThreadActivity floor_did = activity_between(floor_start, activity_of(timeout_floor.pid()));
    const ThreadActivity sized_floor_did = activity_between(sized_floor_start, activity_of(sized_floor.pid()));
    const double client_cpu = double(client_did.cpu_ns) / 1e7 / seconds;
    const double bare_cpu = double(bare_did.cpu_ns) / 1e7 / seconds;
    state.counters["cpu_pct"] = client_cpu;
    state.counters["bare_cpu_pct"] = bare_cpu;
    state.counters["cpu_ratio"] = bare_cpu > 0 ? client_cpu / bare_cpu : -1;
    state.counters["wakeups_per_s"] = double(client_did.wakeups) / seconds;
    state.counters["bare_wakeups_per_s"] = double(bare_did.wakeups) / seconds;
    state.counters["floor_cpu_pct"] = double(floor_did.cpu_ns) / 1e7 / seconds;
    state.counters["floor_wakeups_per_s"] = double(floor_did.wakeups) / seconds;
    const auto per_wakeup = [](const ThreadActivity& t) {
      return t.wakeups > 0 ? double(t.cpu_ns) / 1e3 / double(t.wakeups) : 0.0;
    };
    state.counters["us_per_wakeup"] = per_wakeup(client_did);
    state.counters["floor_us_per_wakeup"] = per_wakeup(floor_did);
    state.counters["rss_mb"] = double(client_kib) / 1024;
    state.counters["sized_floor_cpu_pct"] = double(sized_floor_did.cpu_ns) / 1e7 / seconds;
    state.counters["sized_floor_us_per_wakeup"] = per_wakeup(sized_floor_did);
    state.SetIterationTime(seconds);
    client.signal(SIGTERM);
    if (!client.wait_for_exit(30s)) fatal("the program did not end on SIGTERM");
  }
}
BENCHMARK(BM_Idle)->Name("Idle")->Arg(60)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The same idle session with the keyboard in the window, where the composer
// takes it and its caret blinks, and with the keyboard given to the bare
// window, one span after the other: the processor time of the program (and
// of its main thread) in milliseconds over each span, the wake-ups a second,
// and the focused time against the unfocused.
void BM_IdleCaret(benchmark::State& state) {
  const auto span = std::chrono::seconds(state.range(0));
  Service service({"--rate", "0"});
  for (auto _ : state) {
    TempHome home;
    ChildProcess bare({VALTRICE_BARE_WINDOW}, {"QT_QPA_PLATFORM=xcb"});
    ChildProcess client({executable()}, service.client_environment(home.root()));
    const auto bare_window = display().wait_for_map(bare.pid(), 60s);
    if (!bare_window) fatal("the bare window was not mapped");
    if (!display().wait_for_map(client.pid(), 60s)) fatal("the window was not mapped");
    if (!service.process->wait_for_line("channel join 1 answered", 60s)) fatal("the session did not come up");
    const auto window = display().largest_window(client.pid());
    if (!window) fatal("the window is not on the screen");
    // Idle over the span once the keyboard has moved and the window has
    // settled.
    const auto idle_with_keyboard_in = [&](std::uint64_t target) {
      display().give_focus(target);
      std::this_thread::sleep_for(3s);
      const Activity start = activity_of(client.pid());
      const auto from = std::chrono::steady_clock::now();
      drain_until(service, from + span);
      const Activity end = activity_of(client.pid());
      const ThreadActivity all = activity_between(start, end);
      const std::string main_thread = std::to_string(client.pid());
      Activity main_start, main_end;
      if (start.contains(main_thread)) main_start[main_thread] = start.at(main_thread);
      if (end.contains(main_thread)) main_end[main_thread] = end.at(main_thread);
      return std::pair{all, activity_between(main_start, main_end)};
    };
    // The connection overlay fades away and the first member lists arrive.
    std::this_thread::sleep_for(5s);
    const auto [focused, focused_main] = idle_with_keyboard_in(window->window);
    const auto [unfocused, unfocused_main] = idle_with_keyboard_in(bare_window->window);
    const double seconds = double(span.count());
    state.counters["focused_cpu_ms"] = double(focused.cpu_ns) / 1e6;
    state.counters["unfocused_cpu_ms"] = double(unfocused.cpu_ns) / 1e6;
    state.counters["focused_main_cpu_ms"] = double(focused_main.cpu_ns) / 1e6;
    state.counters["unfocused_main_cpu_ms"] = double(unfocused_main.cpu_ns) / 1e6;
    state.counters["focused_wakeups_per_s"] = double(focused.wakeups) / seconds;
    state.counters["unfocused_wakeups_per_s"] = double(unfocused.wakeups) / seconds;
    state.counters["focused_main_wakeups_per_s"] = double(focused_main.wakeups) / seconds;
    state.counters["unfocused_main_wakeups_per_s"] = double(unfocused_main.wakeups) / seconds;
    state.counters["cpu_ratio"] = unfocused.cpu_ns > 0 ? double(focused.cpu_ns) / double(unfocused.cpu_ns) : -1;
    state.SetIterationTime(2 * seconds);
    client.signal(SIGTERM);
    if (!client.wait_for_exit(30s)) fatal("the program did not end on SIGTERM");
  }
}
BENCHMARK(BM_IdleCaret)->Name("Idle/caret")->Arg(20)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// ---- A long session ----

// The program in the seven channels of a busy session, watched from the
// moment all seven are joined.
struct BusyClient {
  TempHome home;
  std::unique_ptr<ChildProcess> process;
  std::chrono::steady_clock::time_point connected;
  Activity start;

  explicit BusyClient(Service& service)
      : process(start_in_seven_channels(service, home)),
        connected(std::chrono::steady_clock::now()),
        start(activity_of(process->pid())) {}
  double seconds() const { return ms(std::chrono::steady_clock::now() - connected) / 1000.0; }
  // Its processor time since then, in percent of one core: well below 100
  // means it kept up with what the service sent.
  double cpu_pct(double seconds) const {
    return double(activity_between(start, activity_of(process->pid())).cpu_ns) / 1e7 / seconds;
  }
  void end() {
    process->signal(SIGTERM);
    if (!process->wait_for_exit(30s)) fatal("the program did not end on SIGTERM");
  }
};

// Memory/long: a window left open all day, lived through fast. Seven open
// channels of 200 members, each given 50 lines a second (a busy channel's
// one line a second for six hours is 21,600 lines: each channel has had that
// by `kSixHoursWorth`), members coming and going and changing presence at
// 100 a second, and 20 whispers a second from the account's seven friends.
// `rss_full_mb` is taken once every tab holds its 2,000 lines and every
// conversation its 500, `rss_end_mb` at the end, `growth_mb` between them,
// and `rss_peak_mb` the most seen after the bounds filled (sampled every
// 5 s). `cpu_pct` is the program's processor time over the run.
void BM_MemoryLong(benchmark::State& state) {
  constexpr int kLinesPerChannel = 50;
  constexpr auto kBoundsFull = 300s;  // 15,000 lines a channel; 20 whispers a second fill 500 lines of each friend
  constexpr auto kSixHoursWorth = std::chrono::seconds(21'600 / kLinesPerChannel);
  const auto span = std::max(std::chrono::seconds(state.range(0)), kBoundsFull + kSixHoursWorth);
  Service service(
      {"--rate", "100", "--talk", std::to_string(7 * kLinesPerChannel), "--members", "200", "--whispers", "20"});
  for (auto _ : state) {
    BusyClient client(service);
    long full_kib = 0, peak_kib = 0, end_kib = 0;
    for (auto at = 5s; at <= span; at += 5s) {
      drain_until(service, client.connected + at);
      const auto kib = client.process->resident_kib();
      if (!kib) fatal("the program ended during the long session");
      if (at == kBoundsFull) full_kib = *kib;
      if (at >= kBoundsFull) peak_kib = std::max(peak_kib, *kib);
      end_kib = *kib;
    }
    const double seconds = client.seconds();
    state.counters["rss_full_mb"] = double(full_kib) / 1024;
    state.counters["rss_end_mb"] = double(end_kib) / 1024;
    state.counters["rss_peak_mb"] = double(peak_kib) / 1024;
    state.counters["growth_mb"] = double(end_kib - full_kib) / 1024;
    state.counters["lines_per_channel"] = double(kLinesPerChannel) * seconds;
    state.counters["cpu_pct"] = client.cpu_pct(seconds);
    state.SetIterationTime(seconds);
    client.end();
  }
}
BENCHMARK(BM_MemoryLong)->Name("Memory/long")->Arg(900)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The anonymous memory of a process (its heaps and stacks: what the
// allocator holds), in KiB, from /proc.
std::optional<long> anonymous_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  return std::nullopt;
}

// The median of the samples taken from `from` to `to` (both included).
double median_mb(const std::vector<std::pair<std::chrono::seconds, long>>& samples, std::chrono::seconds from,
                 std::chrono::seconds to) {
  std::vector<long> in;
  for (const auto& [at, kib] : samples)
    if (at >= from && at <= to) in.push_back(kib);
  if (in.empty()) return -1;
  std::sort(in.begin(), in.end());
  const std::size_t n = in.size();
  return (n % 2 ? double(in[n / 2]) : (double(in[n / 2 - 1]) + double(in[n / 2])) / 2) / 1024;
}

// Memory/hour: the busy session at its own pace for an hour, as a window
// left open meets it: seven open channels of 200 members, each given 50
// lines a second, members coming, going and changing presence at 100 a
// second, and 5 whispers a second. Resident memory every 10 s, each sample
// on standard error ("memory-hour <s> <resident KiB> <anonymous KiB>");
// `change_mb` is the change between the medians of minutes 15 to 25
// (`median_15_25_mb`) and 50 to 60 (`median_50_60_mb`), long after every
// bound has filled, and `anon_change_mb` the same of anonymous memory.
// With a shorter span the windows keep their share of it.
void BM_MemoryHour(benchmark::State& state) {
  const auto span = std::chrono::seconds(state.range(0));
  Service service({"--rate", "100", "--talk", "350", "--members", "200", "--whispers", "5", "--duration",
                   std::to_string(span.count() + 600)});
  for (auto _ : state) {
    BusyClient client(service);
    std::vector<std::pair<std::chrono::seconds, long>> resident, anonymous;
    for (auto at = 10s; at <= span; at += 10s) {
      drain_until(service, client.connected + at);
      const auto kib = client.process->resident_kib();
      const auto anon = anonymous_kib(client.process->pid());
      if (!kib || !anon) fatal("the program ended during the hour");
      resident.emplace_back(at, *kib);
      anonymous.emplace_back(at, *anon);
      std::fprintf(stderr, "memory-hour %lld %ld %ld\n", static_cast<long long>(at.count()), *kib, *anon);
    }
    const double seconds = client.seconds();
    const auto minute = [&](int m) { return std::chrono::seconds(span.count() * m / 60); };
    const double early = median_mb(resident, minute(15), minute(25));
    const double late = median_mb(resident, minute(50), minute(60));
    state.counters["median_15_25_mb"] = early;
    state.counters["median_50_60_mb"] = late;
    state.counters["change_mb"] = late - early;
    state.counters["anon_change_mb"] =
        median_mb(anonymous, minute(50), minute(60)) - median_mb(anonymous, minute(15), minute(25));
    state.counters["cpu_pct"] = client.cpu_pct(seconds);
    state.SetIterationTime(seconds);
    client.end();
  }
}
BENCHMARK(BM_MemoryHour)->Name("Memory/hour")->Arg(3600)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// ---- Login window ----

constexpr const char* kLoginTitle = "Valtrice — Battle.net Authentication";

// Resident memory of the program alone, and of its whole process tree (the
// login helper and the web engine's processes under it): the sum of their
// resident memory, and of their proportional shares (PSS), which counts a
// page the processes share once.
void report_tree(benchmark::State& state, const std::string& prefix, const ChildProcess& client) {
  report_kib(state, (prefix + "rss_mb").c_str(), client.resident_kib());
  state.counters[prefix + "tree_rss_mb"] = double(process_harness::tree_kib(client.pid(), "status", "VmRSS:")) / 1024;
  state.counters[prefix + "tree_pss_mb"] =
      double(process_harness::tree_kib(client.pid(), "smaps_rollup", "Pss:")) / 1024;
  state.counters[prefix + "processes"] = double(process_harness::process_tree(client.pid()).size());
}

// Login/without: the session signed in from stored credentials, no login
// window. Login/with: the login window open on the sign-in page, then 15 s
// after the user closed it.
void BM_Login(benchmark::State& state) {
  const bool challenge = state.range(0) != 0;
  std::vector<std::string> options = {"--rate", "0"};
  if (challenge) options.push_back("--web-challenge");
  Service service(options);
  for (auto _ : state) {
    TempHome home;
    ChildProcess client({executable()}, service.client_environment(home.root()));
    if (!display().wait_for_map(client.pid(), 60s)) fatal("the window was not mapped");
    std::optional<XDisplay::Mapped> login;
    if (challenge) {
      login = display().wait_for_titled_map(client.pid(), kLoginTitle, 60s);
      if (!login) fatal("the login window was not mapped");
    } else if (!service.process->wait_for_line("channel join 1 answered", 60s)) {
      fatal("the session did not come up");
    }
    std::this_thread::sleep_for(10s);
    report_tree(state, "", client);
    state.counters["web_engine_loaded"] = web_engine_loaded(client.pid()) ? 1 : 0;
    if (login) {
      display().request_close(login->window);
      std::this_thread::sleep_for(15s);
      report_tree(state, "closed_", client);
    }
    state.SetIterationTime(challenge ? 25 : 10);
  }
}
BENCHMARK(BM_Login)->Name("Login/without")->Arg(0)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Login)->Name("Login/with")->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
