// How fast channel lines get from the chat server's socket to the window's
// event queue, with the whole client on its network thread: the local
// service (a separate process) floods the client's channels, and this
// program, acting as the window, counts ClientEvent::Chat lines.
//
// BM_SessionLinesToEventChannel/N holds seven channels (all the chat
// protocol's channel index has room for) of N members each, every member
// with a presence id, and the lines come in turn to every channel from every
// member; N = 1000 against N = 10 shows whether a large roster slows a line
// down. The reference, in the same binary, is a bare record reader of the
// stream the 1,000-member session reads (it joins the same seven channels
// of the same service; then handshake, decryption and decoding, no chat
// session). It is a floor, not like work: it drops each record on the
// thread that decoded it, while the session also finds the author, builds
// the event and hands it to a second thread; the ratio shows what all that
// costs on top. The run closes with both ratios of medians: 1,000 members against
// 10, and 1,000 members against the bare reader; and, as the rates move
// with the machine's load, with the processor time a line costs the thread
// that reads it (the client's network thread, the bare reader's own), which
// a busy machine changes far less.
//
// Run: taskset -c 0,1 session_bench [--lines N] [benchmark options]; it
// starts valtrice_local_service itself, once per benchmark, on the cores
// left over (see local_service_process.hpp).

#include <signal.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/connection/deployment_file.hpp"
#include "app/connection/metadata_location.hpp"
#include "app/connection/network_thread.hpp"
#include "app/connection/session.hpp"
#include "handshake_script.hpp"
#include "kept_state.hpp"
#include "local_service_process.hpp"
#include "native/client/handshake.hpp"
#include "native/client/native_connection.hpp"
#include "native/client/socket.hpp"
#include "peer_keys.hpp"

namespace {

using namespace std::chrono_literals;
using app::connection::ClientCommand;
using app::connection::ClientEvent;
using app::connection::ConnectionStage;

std::size_t lines_per_session = 200000;
// The channels a session holds: all seven slots.
constexpr std::uint16_t kChannels = 7;
// The named members the local service always lists.
constexpr std::int64_t kNamedMembers = 8;
// Lines per second of each run by members per channel, for the closing
// ratio of medians.
std::map<std::int64_t, std::vector<double>> rates;
// Lines per second of each bare reader run, counted as the session's are:
// all the lines of a repetition over all its time.
std::vector<double> bare_rates;

// Processor nanoseconds per line of each run, of the session's network
// thread by members per channel, and of the bare reader.
std::map<std::int64_t, std::vector<double>> cpu_per_line;
std::vector<double> bare_cpu_per_line;

// The processor time of one of this process's threads so far, from /proc.
long long thread_cpu_ns(const std::string& tid) {
  long long ns = 0;
  std::ifstream("/proc/self/task/" + tid + "/schedstat") >> ns;
  return ns;
}

// The thread of this process that has that name, as its /proc entry.
std::string thread_named(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm == name) return task.path().filename().string();
  }
  return {};
}

// The times one of this process's threads went to sleep so far, from /proc:
// on a virtual machine each wake-up costs hundreds of microseconds of
// processor time, so a reader that keeps catching up with the server and
// waits pays for it per line.
long long thread_sleeps(const std::string& tid) {
  std::ifstream status("/proc/self/task/" + tid + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stoll(line.substr(line.find(':') + 1));
  return 0;
}

long long own_sleeps() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

long long own_cpu_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

using bench::fatal;

long peak_rss_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The members per channel of the session the bare reader is set against.
constexpr std::int64_t kComparedMembers = 1000;

// The local service flooding a client's seven channels, with `members` in
// every channel (`members` of 8 or more), once the client joined them all.
bench::LocalServiceProcess flooding_service(std::int64_t members) {
  return bench::LocalServiceProcess(
      VALTRICE_LOCAL_SERVICE, lines_per_session, 0,
      {"--members", std::to_string(members - kNamedMembers), "--flood-channels", std::to_string(kChannels)});
}

// The local service for one session benchmark and the client's options
// pointed at it.
struct Service {
  explicit Service(std::int64_t members) : process(flooding_service(members)) {
    auto settings = app::connection::load_deployment_settings();
    if (!settings) fatal(settings.error().message());
    options.settings = std::move(*settings);
  }
  bench::LocalServiceProcess process;
  app::connection::SessionOptions options;
};

// The whole client: one session per iteration; the time runs from the
// first flooded line on the event queue to the last.
void BM_SessionLinesToEventChannel(benchmark::State& state) {
  Service service(state.range(0));
  auto client = app::connection::spawn_client(app::connection::session_runner(service.options));
  std::vector<chat::ChatChannel> channels;
  for (std::uint16_t number = 1; number <= kChannels; ++number)
    channels.emplace_back(chat::ChatChannel::Public{number});
  // The thread names itself once it runs.
  std::string network_thread;
  for (const auto until = std::chrono::steady_clock::now() + 30s;
       network_thread.empty() && std::chrono::steady_clock::now() < until;) {
    network_thread = thread_named("zo2-network");
    if (network_thread.empty()) std::this_thread::sleep_for(10ms);
  }
  if (network_thread.empty()) fatal("the network thread did not start");
  std::size_t total = 0;
  double seconds = 0;
  long long cpu_ns = 0;
  long long sleeps = 0;
  for (auto _ : state) {
    (void)client.commands.send(ClientCommand::Connect{channels, false});
    long long first_cpu = 0;
    long long first_sleeps = 0;
    std::size_t lines = 0;
    std::chrono::steady_clock::time_point first;
    // The complete listing of each channel, to check what was measured.
    std::map<std::uint8_t, std::size_t> listed;
    // Drained as the window drains it: everything waiting at once, once
    // per tick.
    std::vector<ClientEvent> waiting;
    std::size_t next = 0;
    while (lines < lines_per_session) {
      if (next == waiting.size()) {
        next = 0;
        if (!client.events.try_recv_all(waiting)) {
          // Blocks rather than polls, so the first line's time is when it
          // arrived, not up to a tick later.
          auto event = client.events.recv();
          if (!event) fatal("the network thread ended");
          waiting.push_back(std::move(*event));
        }
      }
      const ClientEvent& event = waiting[next++];
      if (const auto* failure = event.as<ClientEvent::Failure>()) fatal("session failed: " + failure->text);
      const auto* chat = event.as<ClientEvent::Chat>();
      if (chat == nullptr) continue;
      if (const auto* roster = chat->event.as<chat::ChatEvent::Roster>(); roster != nullptr && roster->complete) {
        listed[roster->index] = roster->members.size();
      }
      if (chat->event.as<chat::ChatEvent::Message>() == nullptr) continue;
      if (lines++ == 0) {
        first = std::chrono::steady_clock::now();
        first_cpu = thread_cpu_ns(network_thread);
        first_sleeps = thread_sleeps(network_thread);
        // The members and the local user in every channel.
        const auto short_channel = std::find_if(listed.begin(), listed.end(), [&](const auto& channel) {
          return channel.second < static_cast<std::size_t>(state.range(0)) + 1;
        });
        if (listed.size() != kChannels || short_channel != listed.end()) {
          fatal(fmt::format("the flood began with {} channels listed, not {} of {} members", listed.size(), kChannels,
                            state.range(0)));
        }
      }
    }
    const auto last = std::chrono::steady_clock::now();
    cpu_ns += thread_cpu_ns(network_thread) - first_cpu;
    sleeps += thread_sleeps(network_thread) - first_sleeps;
    state.SetIterationTime(std::chrono::duration<double>(last - first).count());
    seconds += std::chrono::duration<double>(last - first).count();
    total += lines - 1;
    (void)client.commands.send(ClientCommand::Disconnect{});
    while (true) {
      auto event = client.events.recv();
      if (!event) fatal("the network thread ended");
      const auto* stage = event->as<ClientEvent::Stage>();
      if (stage != nullptr && stage->stage == ConnectionStage::Offline) break;
    }
  }
  (void)client.commands.send(ClientCommand::Shutdown{});
  while (client.events.recv()) {
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_rss_kib()) / 1024.0;
  if (seconds > 0) rates[state.range(0)].push_back(static_cast<double>(total) / seconds);
  if (total > 0) {
    const double per_line = static_cast<double>(cpu_ns) / static_cast<double>(total);
    state.counters["cpu_ns_per_line"] = per_line;
    state.counters["sleeps_per_1000_lines"] = 1000.0 * static_cast<double>(sleeps) / static_cast<double>(total);
    cpu_per_line[state.range(0)].push_back(per_line);
  }
}

// The reference: records read and decoded off the 1,000-member session's
// flood, nothing more.
void BM_BareRecordReader(benchmark::State& state) {
  bench::LocalServiceProcess service = flooding_service(kComparedMembers);
  const std::uint16_t chat_port = local_service::read_ports(local_service::kept_folder(service.folder())).chat;
  if (chat_port == 0) fatal("the local service kept no chat port");
  auto settings = app::connection::load_deployment_settings();
  if (!settings) fatal(settings.error().message());
  auto metadata = app::connection::locate_protocol_metadata(app::connection::MetadataSearch::from_environment());
  if (!metadata) fatal(metadata.error().message());
  auto protocol = native::protocol::Zo2NativeProtocol::make(std::move(*metadata));
  if (!protocol) fatal(protocol.error().message());
  std::size_t total = 0;
  double all_seconds = 0;
  long long cpu_ns = 0;
  long long sleeps = 0;
  for (auto _ : state) {
    auto socket = native::client::connect("127.0.0.1", chat_port, 5s);
    if (!socket || !socket->set_read_timeout(30s)) fatal("cannot reach the chat server");
    auto peer = socket->peer_address_text();
    native::client::NativeConnection connection(*protocol, std::move(*socket));
    const auto bootstrap = peers::test_bootstrap(*protocol, chat_port);
    auto front = protocol->decode_front_logon_response(bootstrap);
    if (!front) fatal(front.error().message());
    if (auto r = native::client::run_handshake(connection, bootstrap, front->game_account_region, *peer, *settings);
        !r) {
      fatal("handshake: " + r.error().message());
    }
    // The channels the session joins, for the service to flood them.
    for (std::uint16_t number = 1; number <= kChannels; ++number) {
      auto join = protocol->chat_join_public(number, number, "enUS");
      if (!join || !connection.send_record(*join)) fatal("cannot join channel " + std::to_string(number));
    }
    std::size_t lines = 0;
    std::chrono::steady_clock::time_point first;
    long long first_cpu = 0;
    long long first_sleeps = 0;
    while (lines < lines_per_session) {
      auto record = connection.next_record();
      if (!record) fatal("reader: " + record.error().message());
      if (!std::holds_alternative<native::model::ChatMessage>(record->message)) continue;
      if (lines++ == 0) {
        first = std::chrono::steady_clock::now();
        first_cpu = own_cpu_ns();
        first_sleeps = own_sleeps();
      }
    }
    cpu_ns += own_cpu_ns() - first_cpu;
    sleeps += own_sleeps() - first_sleeps;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
    state.SetIterationTime(seconds);
    total += lines - 1;
    all_seconds += seconds;
  }
  if (all_seconds > 0) bare_rates.push_back(static_cast<double>(total) / all_seconds);
  if (total > 0) {
    const double per_line = static_cast<double>(cpu_ns) / static_cast<double>(total);
    state.counters["cpu_ns_per_line"] = per_line;
    state.counters["sleeps_per_1000_lines"] = 1000.0 * static_cast<double>(sleeps) / static_cast<double>(total);
    bare_cpu_per_line.push_back(per_line);
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<char*> rest = bench::take_lines_option(argc, argv, lines_per_session);
  benchmark::RegisterBenchmark("BM_BareRecordReader", BM_BareRecordReader)
      ->UseManualTime()
      ->Iterations(2)
      ->Repetitions(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_SessionLinesToEventChannel", BM_SessionLinesToEventChannel)
      ->ArgName("members")
      ->Arg(10)
      ->Arg(kComparedMembers)
      ->UseManualTime()
      ->Iterations(2)
      ->Repetitions(3)
      ->Unit(benchmark::kMillisecond);
  // Repetitions of the two sizes and of the reader take turns, so that a
  // change in the machine's load falls on all of them.
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  rest.insert(rest.begin() + 1, interleave.data());
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto small = rates.find(10);
  const auto large = rates.find(kComparedMembers);
  if (small != rates.end() && large != rates.end()) {
    const double a = median(large->second);
    const double b = median(small->second);
    std::printf("lines/s with 1000 members / with 10 members (medians) = %.0f / %.0f = %.3f\n", a, b, a / b);
  }
  if (large != rates.end() && !bare_rates.empty()) {
    const double a = median(large->second);
    const double b = median(bare_rates);
    std::printf("lines/s with 1000 members / bare record reader (medians) = %.0f / %.0f = %.3f\n", a, b, a / b);
  }
  if (const auto session = cpu_per_line.find(kComparedMembers);
      session != cpu_per_line.end() && !bare_cpu_per_line.empty()) {
    const double a = median(bare_cpu_per_line);
    const double b = median(session->second);
    std::printf(
        "processor ns per line, bare record reader / 1000 members' network thread (medians) = %.0f / %.0f = %.3f\n", a,
        b, a / b);
  }
  return 0;
}
