// Whispers from thousands of people the session cannot place.
//
// The network thread: one more stranger's whisper (held while the server is
// asked who that is, then passed on when it answers that it knows no such
// character), with 100 and with 10,000 other strangers' whispers held, and
// a channel line while they wait; the chat session runs over an in-memory
// record link with the generated schema, its clock standing still so that
// nothing held goes on by itself. Time per whisper should not depend on how
// many wait.
//
// The window: 10,000 new conversations reach the window's event pump 250 a
// tick (5,000 a second at its 50 ms), with the friends panel open and
// closed; each tick is timed with the drawing that follows it. Reported:
// the longest and the median tick, the heap the conversations added, per
// conversation, and the process's resident memory at the end.
//
// Run: whispers_bench [benchmark options]. Offscreen; no service needed.

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include "app/connection/thread_queue.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/store/settings.hpp"
#include "chat/session/live_chat.hpp"
#include "chat_session_script.hpp"
#include "peer_keys.hpp"
#include "social_records.hpp"
#include "test_schema.hpp"

namespace {

using chat::ChatEvent;
using chat::session::LiveChat;
using native::model::IncomingKind;
using native::model::make_incoming;
namespace routes = native::stream::routes;
using Clock = std::chrono::steady_clock;

// Records stated as decoded messages in, the session's records out (and
// dropped): the session's own seam, without a socket.
struct Script {
  std::deque<native::client::ReceivedRecord> incoming;
  void push(native::stream::Route route, native::model::IncomingMessage message) {
    native::client::ReceivedRecord record;
    record.message = std::move(message);
    record.route.slot = route.slot;
    record.route.command = route.command;
    record.route.body_position = 11;
    incoming.push_back(std::move(record));
  }
};

class MemoryLink final : public chat::session::RecordLink {
 public:
  explicit MemoryLink(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  error::Result<native::client::ReceivedRecord> next_record() override {
    if (script_->incoming.empty()) return error::fail(error::Error::os(EAGAIN));
    auto record = std::move(script_->incoming.front());
    script_->incoming.pop_front();
    return record;
  }
  error::Result<void> send_record(std::span<const std::uint8_t>) override { return {}; }
  std::size_t buffered_bytes() const override { return 0; }
  bool record_ready() override { return !script_->incoming.empty(); }
  error::Result<void> set_read_timeout(std::chrono::milliseconds) override { return {}; }
  error::Result<void> shut_down() override { return {}; }

 private:
  std::shared_ptr<Script> script_;
};

[[noreturn]] void fatal(const std::string& why) {
  std::fprintf(stderr, "whispers_bench: %s\n", why.c_str());
  std::exit(1);
}

native::model::ToonFullName stranger(std::size_t i) { return {1, 0x5332, 1, "Stranger" + std::to_string(i)}; }

// A session in the public channel 1033 with `held` strangers' whispers
// waiting for the server's answer.
struct HeldSession {
  std::shared_ptr<Script> script = std::make_shared<Script>();
  std::optional<LiveChat> chat;
  std::size_t next = 0;

  explicit HeldSession(std::size_t held) {
    for (auto& record : peers::one_channel_establishment()) script->push(record.route, std::move(record.message));
    const auto frozen = Clock::time_point(std::chrono::hours(1000));
    chat::session::SessionEnvironment environment{
        [frozen] { return frozen; }, [] { return std::chrono::system_clock::time_point{}; }, [] { return 500u; }};
    auto established = LiveChat::establish(std::make_unique<MemoryLink>(script), native_test::generated_protocol(),
                                           chat::ChatChannel::Public{1033}, peers::test_settings(), environment);
    if (!established) fatal(established.error().message());
    chat.emplace(std::move(established->session));
    script->push(routes::kPresenceFields, make_incoming<IncomingKind::PresenceFields>(peers::presence_field_set()));
    drain();
    for (; next < held; ++next) whisper(next);
    drain();
    if (chat->held_whisper_count() != held) fatal("the strangers' whispers are not held");
  }
  void whisper(std::size_t i) {
    script->push(routes::kWhisper,
                 make_incoming<IncomingKind::ChatWhisper>(native::model::ChatWhisper{stranger(i), "hi there"}));
  }
  // Receive passes until nothing is left to read or hand out.
  std::size_t drain() {
    std::size_t passes = 0;
    while (chat->queued_events() > 0 || !script->incoming.empty()) {
      auto event = chat->receive();
      if (!event) fatal(event.error().message());
      benchmark::DoNotOptimize(*event);
      ++passes;
    }
    return passes;
  }
};

// One more stranger whispers, is asked about, is answered unknown and
// their line goes on: the held whispers stay as many as they were.
void BM_WhisperWithStrangersHeld(benchmark::State& state) {
  HeldSession session(std::size_t(state.range(0)));
  for (auto _ : state) {
    const std::size_t i = session.next++;
    session.whisper(i);
    session.script->push(routes::kResolveToonName, make_incoming<IncomingKind::ToonNameResolved>(
                                                       native::model::ToonNameResolved{stranger(i), 1, std::nullopt}));
    session.drain();
  }
  if (session.chat->held_whisper_count() != std::size_t(state.range(0))) fatal("held whispers changed");
  state.SetItemsProcessed(state.iterations());
}

// A channel line while the strangers' whispers wait.
void BM_ChannelLineWithStrangersHeld(benchmark::State& state) {
  HeldSession session(std::size_t(state.range(0)));
  for (auto _ : state) {
    session.script->push(routes::kChatMessage,
                         make_incoming<IncomingKind::ChatMessage>(native::model::ChatMessage{0, 100, "a line"}));
    session.drain();
  }
  state.SetItemsProcessed(state.iterations());
}

// No updater, no connection: the window as start-up builds it, its event
// channel fed by the benchmark.
class NoUpdater : public app::desktop::Updater {
 public:
  update_bridge::UpdateController* create(std::weak_ptr<update_bridge::UpdateEventSink>) override { return nullptr; }
  void check(update_bridge::UpdateController*) override {}
  void primary_action(update_bridge::UpdateController*) override {}
  void dismiss(update_bridge::UpdateController*) override {}
  void destroy(update_bridge::UpdateController*) override {}
};

// Bytes the heap holds now, every arena and mapping counted.
std::size_t heap_bytes() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

std::size_t resident_bytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return std::size_t(resident) * std::size_t(::sysconf(_SC_PAGESIZE));
}

void BM_PumpTakingTenThousandConversations(benchmark::State& state) {
  const bool panel_open = state.range(0) != 0;
  constexpr std::size_t kConversations = 10000;
  constexpr std::size_t kPerTick = 250;
  double longest_ms = 0, median_ms = 0, kib_per_conversation = 0, resident_mib = 0;
  for (auto _ : state) {
    QTemporaryDir dir;
    app::desktop::SettingsDefaults defaults(dir.filePath("v.conf"));
    auto [commands, command_receiver] = app::connection::thread_queue<app::connection::ClientCommand>();
    auto [events, event_receiver] = app::connection::thread_queue<app::connection::ClientEvent>();
    auto s = std::make_unique<app::desktop::AppDelegateState>();
    s->commands = std::move(commands);
    *s->events.borrow_mut() = std::move(event_receiver);
    auto delegate = std::make_unique<app::desktop::AppDelegate>(std::move(s), defaults, std::make_unique<NoUpdater>());
    delegate->did_finish_launching(qApp);
    delegate->state().poll_timer->stop();
    (void)events.send(app::connection::ClientEvent::Stage{app::connection::ConnectionStage::SigningIn});
    (void)events.send(app::connection::ClientEvent::Stage{app::connection::ConnectionStage::Connected});
    delegate->pump().tick();
    delegate->connection().finish_transition();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    if (panel_open) delegate->social().toggle_friends();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

    const std::size_t heap_before = heap_bytes();
    std::vector<double> ticks;
    const auto started = Clock::now();
    for (std::size_t from = 0; from < kConversations; from += kPerTick) {
      for (std::size_t i = from; i < from + kPerTick; ++i) {
        const auto who = stranger(i);
        (void)events.send(app::connection::ClientEvent::Chat{ChatEvent::Whisper{
            {chat::PartnerKey::Toon{{who.region, who.program_id, who.realm, who.name}}, who.name}, "hi there", false}});
      }
      const auto tick = Clock::now();
      delegate->pump().tick();
      QCoreApplication::processEvents();  // the drawing, and what the tick let go of
      ticks.push_back(std::chrono::duration<double, std::milli>(Clock::now() - tick).count());
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    if (delegate->model().social().conversations().size() != kConversations) fatal("conversations lost");
    kib_per_conversation = (double(heap_bytes()) - double(heap_before)) / 1024 / double(kConversations);
    resident_mib = double(resident_bytes()) / (1024 * 1024);
    std::sort(ticks.begin(), ticks.end());
    longest_ms = ticks.back();
    median_ms = ticks[ticks.size() / 2];
    delete delegate->state().window.get();
  }
  state.counters["longest_tick_ms"] = longest_ms;
  state.counters["median_tick_ms"] = median_ms;
  state.counters["heap_KiB_per_conversation"] = kib_per_conversation;
  state.counters["resident_MiB"] = resident_mib;
  state.SetItemsProcessed(std::int64_t(kConversations) * state.iterations());
}

// What the window keeps for the life of a session, per item: a whisper
// line of a conversation (each keeps its newest 500) and a chat line of a
// tab's transcript (each keeps at most 2,000), as data, in heap bytes.
// Lines of 40 characters from authors with a 10-character name and a clan
// tag, stamped "h:mm a" as they arrive.
void BM_KeptLines(benchmark::State& state) {
  constexpr std::size_t kPartners = 7, kLinesEach = 500, kTranscriptLines = 2000;
  const std::string text(40, 'x');
  double conversation_bytes = 0, transcript_bytes = 0;
  for (auto _ : state) {
    std::size_t before = heap_bytes();
    {
      app::desktop::SocialModel social;
      for (std::size_t line = 0; line < kLinesEach; ++line) {
        for (std::size_t partner = 0; partner < kPartners; ++partner) {
          const std::string name = "Partner" + std::to_string(partner) + "#1";
          (void)social.apply(ChatEvent::Whisper{{chat::PartnerKey::Toon{{1, 1, 1, name}}, name}, text, false},
                             "12:00 PM", false);
        }
      }
      conversation_bytes = (double(heap_bytes()) - double(before)) / double(kPartners * kLinesEach);
      before = heap_bytes();
      app::desktop::ChannelTab tab = app::desktop::general_channel_tab("12:00 PM");
      // The vector's room for the lines counts too.
      tab.transcript.reserve(kTranscriptLines);
      chat::ChatUser author;
      author.name = "Memberabcd#1234";
      author.clan_tag = "CLAN";
      author.presence_id = 7;
      for (std::size_t line = 1; line < kTranscriptLines; ++line)
        app::desktop::add_line(tab, {"12:00 PM", app::desktop::TranscriptBody::Chat{text, author}});
      transcript_bytes = (double(heap_bytes()) - double(before)) / double(kTranscriptLines);
      benchmark::DoNotOptimize(tab);
    }
  }
  state.counters["conversation_line_bytes"] = conversation_bytes;
  state.counters["transcript_line_bytes"] = transcript_bytes;
}
}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QTemporaryDir config;
  ::setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
  int qt_argc = 1;
  QApplication application(qt_argc, argv);
  benchmark::RegisterBenchmark("BM_WhisperWithStrangersHeld", BM_WhisperWithStrangersHeld)
      ->ArgName("held")
      ->Arg(100)
      ->Arg(10000)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_ChannelLineWithStrangersHeld", BM_ChannelLineWithStrangersHeld)
      ->ArgName("held")
      ->Arg(0)
      ->Arg(10000)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_KeptLines", BM_KeptLines)->Iterations(1);
  benchmark::RegisterBenchmark("BM_PumpTakingTenThousandConversations", BM_PumpTakingTenThousandConversations)
      ->ArgName("panel_open")
      ->Arg(0)
      ->Arg(1)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
