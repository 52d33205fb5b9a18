// How fast channel lines get from the chat server's socket to the window's
// event channel, with the whole client on its network thread: the local
// service (a separate process) floods the first channel of every session,
// and this program, acting as the window, counts ClientEvent::Chat lines.
// The reference, in the same binary, is a bare record reader over the same
// flood (handshake, decryption and decoding, no chat session, no channel),
// so the ratio shows what the session and the channel cost on top.
//
// Run: session_bench [--lines N] [benchmark options]; it starts
// valtrice_local_service itself.

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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
// The window's event pump runs every 50 ms; the finer tick here only keeps
// the measurement's end from waiting for the next one.
constexpr auto kWindowTick = 5ms;
std::uint16_t chat_port = 0;
std::optional<app::connection::SessionOptions> options;

using bench::fatal;

long peak_rss_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The whole client: one session per iteration; the time runs from the
// first flooded line on the event channel to the last.
void BM_SessionLinesToEventChannel(benchmark::State& state) {
  auto client = app::connection::spawn_client(app::connection::session_runner(*options));
  std::size_t total = 0;
  for (auto _ : state) {
    (void)client.commands.send(ClientCommand::Connect{{}, false});
    std::size_t lines = 0;
    std::chrono::steady_clock::time_point first;
    // Drained as the window drains it: everything waiting, once per tick.
    while (lines < lines_per_session) {
      auto event = client.events.try_recv();
      if (!event) {
        if (event.error() == app::connection::TryRecvError::Disconnected) fatal("the network thread ended");
        std::this_thread::sleep_for(kWindowTick);
        continue;
      }
      if (const auto* failure = event->as<ClientEvent::Failure>()) fatal("session failed: " + failure->text);
      const auto* chat = event->as<ClientEvent::Chat>();
      if (chat == nullptr || chat->event.as<chat::ChatEvent::Message>() == nullptr) continue;
      if (lines++ == 0) first = std::chrono::steady_clock::now();
    }
    const auto last = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(last - first).count());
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
}

// The reference: records read and decoded off the same flood, nothing more.
void BM_BareRecordReader(benchmark::State& state) {
  auto metadata = app::connection::locate_protocol_metadata(app::connection::MetadataSearch::from_environment());
  if (!metadata) fatal(metadata.error().message());
  auto protocol = native::protocol::Zo2NativeProtocol::make(std::move(*metadata));
  if (!protocol) fatal(protocol.error().message());
  std::size_t total = 0;
  for (auto _ : state) {
    auto socket = native::client::connect("127.0.0.1", chat_port, 5s);
    if (!socket || !socket->set_read_timeout(30s)) fatal("cannot reach the chat server");
    auto peer = socket->peer_address_text();
    native::client::NativeConnection connection(*protocol, std::move(*socket));
    const auto bootstrap = peers::test_bootstrap(*protocol, chat_port);
    auto front = protocol->decode_front_logon_response(bootstrap);
    if (!front) fatal(front.error().message());
    if (auto r = native::client::run_handshake(connection, bootstrap, front->game_account_region, *peer, options->settings);
        !r) {
      fatal("handshake: " + r.error().message());
    }
    std::size_t lines = 0;
    std::chrono::steady_clock::time_point first;
    while (lines < lines_per_session) {
      auto record = connection.next_record();
      if (!record) fatal("reader: " + record.error().message());
      if (!std::holds_alternative<native::model::ChatMessage>(record->message)) continue;
      if (lines++ == 0) first = std::chrono::steady_clock::now();
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count());
    total += lines - 1;
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<char*> rest = bench::take_lines_option(argc, argv, lines_per_session);
  bench::LocalServiceProcess service(VALTRICE_LOCAL_SERVICE, lines_per_session);
  chat_port = service.chat_port();
  auto settings = app::connection::load_deployment_settings();
  if (!settings) fatal(settings.error().message());
  options.emplace();
  options->settings = std::move(*settings);

  benchmark::RegisterBenchmark("BM_BareRecordReader", BM_BareRecordReader)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_SessionLinesToEventChannel", BM_SessionLinesToEventChannel)
      ->UseManualTime()
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
