// How the chat window keeps up with a busy channel. The local service (a
// separate process) floods the first channel of the session; the whole
// client runs as the program runs it, network thread and window, offscreen,
// and the window's event pump takes the lines every 50 ms into the open
// transcript, which paints them. Measured: lines per second from the first
// line shown to the last, and the longest pump tick (the pump itself plus
// the drawing that follows it before the next tick), and the longest tick
// once the connection overlay has gone and the chat area has faded in (the
// flood starts while that transition still draws the whole chat area
// through its alpha every frame). A forwarder between
// the network thread and the pump counts every line, and the transcript's
// length at the end shows that each one reached it.
//
// The second pair draws a full 2,000-line transcript from scratch (what a
// tab switch does) against adding one line to it (what every message does,
// the trim of the oldest 500 every 500th line included).
//
// Run: chat_window_bench [--lines N] [benchmark options]; it starts
// valtrice_local_service itself.

#include <signal.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/connection/deployment_file.hpp"
#include "app/connection/network_thread.hpp"
#include "app/connection/session.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/store/settings.hpp"
#include "app/desktop/chat/transcript_lines.hpp"
#include "app/platform/view.hpp"
#include "local_service_process.hpp"

namespace {

using namespace std::chrono_literals;
using app::connection::ClientCommand;
using app::connection::ClientEvent;
using app::desktop::AppDelegate;
using app::desktop::AppDelegateState;
using Clock = std::chrono::steady_clock;

std::size_t lines_per_session = 20000;

// No updater: the first connection starts at launch.
class NoUpdater : public app::desktop::Updater {
 public:
  update_bridge::UpdateController* create(std::weak_ptr<update_bridge::UpdateEventSink>) override { return nullptr; }
  void check(update_bridge::UpdateController*) override {}
  void primary_action(update_bridge::UpdateController*) override {}
  void dismiss(update_bridge::UpdateController*) override {}
  void destroy(update_bridge::UpdateController*) override {}
};

// The window as start-up makes it, with its settings in a throw-away file.
struct Window {
  QTemporaryDir dir;
  app::desktop::SettingsDefaults defaults{dir.filePath("v.conf")};
  std::unique_ptr<AppDelegate> delegate;

  Window(app::connection::CommandSender commands, app::connection::EventReceiver events) {
    auto state = std::make_unique<AppDelegateState>();
    state->commands = std::move(commands);
    *state->events.borrow_mut() = std::move(events);
    *state->model.tabs_cell().borrow_mut() = app::desktop::restore_open_channels(defaults, "9:41 AM");
    delegate = std::make_unique<AppDelegate>(std::move(state), defaults, std::make_unique<NoUpdater>());
    delegate->did_finish_launching(qApp);
  }
  ~Window() { delete delegate->state().window.get(); }
  AppDelegateState& state() { return delegate->state(); }
  app::desktop::ChatWindowModel& model() { return delegate->model(); }
};

// The transcript's length after `n` lines on top of `start`, with the
// oldest 500 dropped whenever it passes 2,000.
std::size_t expected_length(std::size_t start, std::size_t n) {
  std::size_t size = start;
  for (std::size_t i = 0; i < n; ++i)
    if (++size > app::desktop::kTranscriptLimit) size -= app::desktop::kTranscriptTrim;
  return size;
}

void BM_FloodThroughEventPump(benchmark::State& state) {
  const std::size_t rate = std::size_t(state.range(0));
  bench::LocalServiceProcess service(VALTRICE_LOCAL_SERVICE, lines_per_session, rate);
  auto settings = app::connection::load_deployment_settings();
  if (!settings) bench::fatal(settings.error().message());
  app::connection::SessionOptions options;
  options.settings = std::move(*settings);

  double longest_tick_ms = 0;
  double longest_settled_tick_ms = 0;
  double lines_per_s = 0;
  // Every settled tick, for the spread beside the longest one.
  std::vector<double> settled_ticks;
  double lines_in_longest = 0;
  for (auto _ : state) {
    auto client = app::connection::spawn_client(app::connection::session_runner(options));
    auto [forward, window_events] = app::connection::thread_queue<ClientEvent>();
    auto window = std::make_unique<Window>(client.commands, std::move(window_events));
    AppDelegateState& s = window->state();
    // The pump is driven here, on the same 50 ms, so that each tick can be
    // timed with the drawing it causes.
    s.poll_timer->stop();
    std::size_t lines = 0;
    std::size_t start_length = 0;
    Clock::time_point first;
    Clock::time_point last;
    double longest = 0;
    double longest_settled = 0;
    bool ended = false;
    QTimer pump;
    pump.setInterval(50);
    QObject::connect(&pump, &QTimer::timeout, [&] {
      const std::size_t before = lines;
      while (auto event = client.events.try_recv()) {
        if (const auto* chat = event->as<ClientEvent::Chat>(); chat && chat->event.as<chat::ChatEvent::Message>()) {
          if (lines++ == 0) start_length = s.model.tabs()->front().transcript.size();
        }
        if (const auto* failure = event->as<ClientEvent::Failure>()) bench::fatal("session failed: " + failure->text);
        (void)forward.send(std::move(*event));
      }
      const app::platform::View* chrome = window->delegate->chat().chat_chrome.get();
      const bool settled =
          !window->delegate->overlays().any_visible() && chrome && chrome->alpha() >= 1 && !chrome->hidden();
      const auto tick = Clock::now();
      window->delegate->pump().tick();
      QCoreApplication::processEvents();
      const auto done = Clock::now();
      if (lines > 0) {
        if (before == 0) first = tick;
        const double ms = std::chrono::duration<double, std::milli>(done - tick).count();
        longest = std::max(longest, ms);
        if (settled) {
          settled_ticks.push_back(ms);
          if (ms > longest_settled) lines_in_longest = double(lines - before);
          longest_settled = std::max(longest_settled, ms);
        }
      }
      if (lines >= lines_per_session) {
        last = done;
        ended = true;
      }
    });
    pump.start();
    const auto deadline = Clock::now() + 300s;
    while (!ended && Clock::now() < deadline) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    pump.stop();
    if (!ended) bench::fatal("the flood did not arrive in time: " + std::to_string(lines) + " lines");
    const std::size_t length = s.model.tabs()->front().transcript.size();
    if (length != expected_length(start_length, lines)) bench::fatal("a line went missing");
    const double seconds = std::chrono::duration<double>(last - first).count();
    state.SetIterationTime(seconds);
    lines_per_s = double(lines) / seconds;
    longest_tick_ms = std::max(longest_tick_ms, longest);
    longest_settled_tick_ms = std::max(longest_settled_tick_ms, longest_settled);
    // The session ends with the first Shutdown; the thread ends when no
    // sender of commands is left (the window holds one until it goes).
    (void)client.commands.send(ClientCommand::Shutdown{});
    window.reset();
    client.commands = {};
    while (client.events.recv()) {
    }
  }
  state.counters["lines_per_s"] = lines_per_s;
  state.counters["longest_tick_ms"] = longest_tick_ms;
  state.counters["longest_settled_tick_ms"] = longest_settled_tick_ms;
  state.counters["lines_in_longest"] = lines_in_longest;
  if (!settled_ticks.empty()) {
    std::sort(settled_ticks.begin(), settled_ticks.end());
    state.counters["median_settled_tick_ms"] = settled_ticks[settled_ticks.size() / 2];
    state.counters["p95_settled_tick_ms"] = settled_ticks[settled_ticks.size() * 95 / 100];
  }
}

// A window with one joined tab of `n` chat lines, not connected.
struct FullTranscript {
  app::connection::EventSender events;
  std::unique_ptr<Window> window;

  explicit FullTranscript(std::size_t n) {
    auto [command_sender, command_receiver] = app::connection::thread_queue<ClientCommand>();
    auto [event_sender, event_receiver] = app::connection::thread_queue<ClientEvent>();
    events = std::move(event_sender);
    window = std::make_unique<Window>(std::move(command_sender), std::move(event_receiver));
    AppDelegateState& s = window->state();
    s.poll_timer->stop();
    // Connected, with the connection overlay gone and the chat area shown.
    (void)events.send(ClientEvent::Stage{app::connection::ConnectionStage::Connected});
    (void)events.send(ClientEvent::Chat{chat::ChatEvent::ChannelJoined{chat::ChatChannel::Public{1033}, 1, 0}});
    window->delegate->pump().tick();
    const auto settled = Clock::now() + 2s;
    while (Clock::now() < settled) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (window->delegate->overlays().any_visible()) bench::fatal("the connection overlay stayed");
    auto tabs = s.model.edit_tabs();
    auto& lines = tabs->front().transcript;
    for (std::size_t i = lines.size(); i < n; ++i) {
      chat::ChatUser author;
      author.id = std::uint32_t(i % 40);
      author.name = "Member" + std::to_string(i % 40) + "#1234";
      lines.push_back({"9:41 AM", app::desktop::TranscriptBody::Chat{
                                      "a line of ordinary length in a busy channel, number " + std::to_string(i),
                                      std::move(author)}});
    }
  }
};

void BM_RenderFullTranscript(benchmark::State& state) {
  FullTranscript t(app::desktop::kTranscriptLimit);
  for (auto _ : state) {
    t.window->delegate->chat().render_transcript(false);
    QCoreApplication::processEvents();
  }
  state.counters["lines"] = double(t.window->delegate->chat().transcript->entry_count());
}

void BM_AppendLineToFullTranscript(benchmark::State& state) {
  FullTranscript t(app::desktop::kTranscriptLimit);
  t.window->delegate->chat().render_transcript(false);
  QCoreApplication::processEvents();
  std::size_t i = 0;
  double append_us = 0;
  double events_us = 0;
  for (auto _ : state) {
    chat::ChatUser author;
    author.id = 7;
    author.name = "Member7#1234";
    const auto a = Clock::now();
    t.window->delegate->append_transcript_entry(
        0, app::desktop::TranscriptBody::Chat{"one more line, number " + std::to_string(i++), std::move(author)});
    const auto b = Clock::now();
    QCoreApplication::processEvents();
    const auto c = Clock::now();
    append_us += std::chrono::duration<double, std::micro>(b - a).count();
    events_us += std::chrono::duration<double, std::micro>(c - b).count();
  }
  state.counters["append_us"] = append_us / double(state.iterations());
  state.counters["events_us"] = events_us / double(state.iterations());
}

// One pump tick of a flood at 1,000 lines a second: the 50 lines of 50 ms
// arrive on the event queue of a window whose transcript is full and
// follows the bottom, and the tick applies them and paints (fades and
// trims included, as they come). The same work as a flood tick, without
// the local service, so that it can be profiled and repeated exactly.
void BM_PumpTickOf50Lines(benchmark::State& state) {
  FullTranscript t(app::desktop::kTranscriptLimit);
  t.window->delegate->chat().render_transcript(false);
  QCoreApplication::processEvents();
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int n = 0; n < 50; ++n) {
      chat::ChatUser author;
      author.id = std::uint32_t(i % 40);
      author.name = "Member" + std::to_string(i % 40) + "#1234";
      (void)t.events.send(ClientEvent::Chat{chat::ChatEvent::Message{
          "a line of ordinary length in a busy channel, number " + std::to_string(i++), std::move(author), 0}});
    }
    state.ResumeTiming();
    t.window->delegate->pump().tick();
    QCoreApplication::processEvents();
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QTemporaryDir config;
  ::setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
  std::vector<char*> rest = bench::take_lines_option(argc, argv, lines_per_session);
  int qt_argc = 1;
  QApplication application(qt_argc, argv);

  benchmark::RegisterBenchmark("BM_FloodThroughEventPump", BM_FloodThroughEventPump)
      ->ArgName("lines_per_s_sent")
      ->Arg(1000)
      ->Arg(10000)
      ->Arg(0)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_RenderFullTranscript", BM_RenderFullTranscript)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_AppendLineToFullTranscript", BM_AppendLineToFullTranscript)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_PumpTickOf50Lines", BM_PumpTickOf50Lines)->Unit(benchmark::kMillisecond);
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
