// What the roster column of a 10,000-member channel costs, offscreen, with
// the real chat area: typing one filter character (filter, table update and
// drawing the column), one flush of a member list in which 24 rows changed
// (at 1,000 and at 10,000 members, and both taken in turns, whose ratio says
// whether the flush grows with the roster; the model's part alone), and the
// memory the members and the roster's views hold. The references, in the
// same binary, are a full reload of the column and the bare filter scan;
// ratios against them close the report. Each timed benchmark also reports
// the median, 95th percentile and longest of its iterations (`p50_ms`,
// `p95_ms`, `max_ms`), wall time.
//
// Run: roster_bench [benchmark options]

#include <QApplication>
#include <QTemporaryDir>

#include <malloc.h>
#include <ctime>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "../ratio_report.hpp"

#include "app/desktop/shell/app_delegate.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/shell/construction.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/model/roster_rules.hpp"
#include "app/desktop/roster/roster_table.hpp"

namespace {

using namespace app::desktop;

constexpr std::uint32_t kMembers = 10'000;

// Names as a busy channel has them: mostly ASCII, every tenth accented,
// every fourth in a clan, numbers after "#".
std::vector<chat::ChatUser> members(std::uint32_t count, std::uint32_t skip_every = 0) {
  std::vector<chat::ChatUser> out;
  out.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (skip_every && i % skip_every == 1) continue;
    chat::ChatUser u;
    u.id = 100 + i;
    u.name = (i % 10 == 3 ? "Zoë" : "Raynor") + std::to_string(i) + "#" + std::to_string(1000 + i % 9000);
    if (i % 4 == 0) u.clan_tag = "TL";
    u.presence_state = chat::PresenceState(i % 6);
    if (i % 3 == 0) u.presence_id = i;
    out.push_back(std::move(u));
  }
  return out;
}

// Wall time of each iteration's timed part, reported as percentiles: a
// typed character is felt by its slow tail, not its mean.
class Samples {
 public:
  using Clock = std::chrono::steady_clock;
  void start() { began_ = Clock::now(); }
  void stop() { ms_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began_).count()); }
  double median() const {
    if (ms_.empty()) return 0;
    std::vector<double> sorted = ms_;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
  void report(benchmark::State& state) {
    if (ms_.empty()) return;
    std::sort(ms_.begin(), ms_.end());
    const auto at = [&](double q) { return ms_[std::min(ms_.size() - 1, std::size_t(q * double(ms_.size())))]; };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = ms_.back();
  }

 private:
  Clock::time_point began_;
  std::vector<double> ms_;
};

// The main window's chat area with one joined tab.
struct Column {
  QTemporaryDir dir;
  SettingsDefaults defaults{dir.filePath("v.conf")};
  AppDelegate delegate{std::make_unique<AppDelegateState>(), defaults};
  ModalWindow* window = new ModalWindow(&delegate, {1180, 780});

  explicit Column(std::vector<chat::ChatUser> list) {
    AppDelegateState& s = delegate.state();
    build_chat_area(delegate, window->content_view());
    s.window.set(window);
    delegate.chat().chat_chrome->set_hidden(false);
    delegate.chat().chat_chrome->set_alpha(1);
    ChannelTab tab = joining_channel_tab(chat::ChatChannel::Public{1033}, "General", "9:00 AM");
    tab.slot = 0;
    tab.roster_complete = true;
    // The user's own membership, in the middle of the list: the header
    // shows its portrait.
    if (!list.empty()) tab.local_member = list[list.size() / 2].id;
    tab.members = std::move(list);
    *s.model.edit_tabs() = {std::move(tab)};
    window->show();
    delegate.roster().reload_roster();
    settle();
  }
  ~Column() { delete window; }
  // Draws the roster column as the next frame would.
  void draw() { benchmark::DoNotOptimize(delegate.roster().roster_scroll_view->grab()); }
  // What the event loop does between two frames. Outside `exec()` Qt
  // leaves views deleted later alone, so they are deleted here as the
  // running program's loop would: otherwise every reload's recycled rows
  // would stay in the table and each frame would walk them all.
  static void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Lets the rows of the last change finish sliding (0.24 s), as they do
  // between two flushes of a running program.
  static void settle_animations() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
};

void RosterTypeOneCharacter(benchmark::State& state) {
  Column c(members(kMembers));
  Samples samples;
  for (auto _ : state) {
    state.PauseTiming();
    c.delegate.roster().apply_filter(QString());
    Column::settle();
    state.ResumeTiming();
    samples.start();
    c.delegate.roster().type_filter(QStringLiteral("7"));
    c.draw();
    samples.stop();
  }
  samples.report(state);
  state.counters["shown"] = double(c.delegate.roster().roster->number_of_rows());
}

// Processor time of the calling thread, in microseconds: unlike wall time,
// it does not count the moments other programs held the core.
double thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// One flush of a 24-row change after another on a column of `count`
// members: every other flush removes 24 members spread over the list, the
// next brings them back.
class Flushes {
 public:
  explicit Flushes(std::uint32_t count)
      : all_(members(count)), fewer_(members(count, (count - 2) / 23)), column_(all_) {}

  // Stores the next list and lets the last change's rows finish sliding
  // (0.24 s), as they do between two flushes of a running program: untimed.
  void prepare() {
    toggle_ = !toggle_;
    column_.delegate.model().store_roster({toggle_ ? fewer_ : all_, true, 0}, std::chrono::steady_clock::now());
    Column::settle_animations();
  }
  // The flush as the roster column's timer runs it with the pointer away from the
  // roster, and the frame that shows it.
  void run() {
    samples.start();
    const double t0 = thread_cpu_us();
    const WindowChanges changes = column_.delegate.model().flush_rosters();
    const double t1 = thread_cpu_us();
    column_.delegate.state().changes.publish(changes);
    const double t2 = thread_cpu_us();
    column_.draw();
    const double t3 = thread_cpu_us();
    samples.stop();
    model_us.push_back(t1 - t0);
    window_us.push_back(t2 - t1);
    draw_us.push_back(t3 - t2);
    cpu_us.push_back(t3 - t0);
  }
  std::size_t changed() const { return all_.size() - fewer_.size(); }

  Samples samples;
  // Where each flush's processor time goes: the model walking the new list,
  // the window moving the table's rows (and the header and portrait), and
  // drawing the column.
  std::vector<double> model_us, window_us, draw_us, cpu_us;

 private:
  std::vector<chat::ChatUser> all_, fewer_;
  Column column_;
  bool toggle_ = false;
};

void RosterFlush24Rows(benchmark::State& state) {
  Flushes flushes(std::uint32_t(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    flushes.prepare();
    state.ResumeTiming();
    flushes.run();
  }
  flushes.samples.report(state);
  state.counters["model_cpu_us"] = median(flushes.model_us);
  state.counters["window_cpu_us"] = median(flushes.window_us);
  state.counters["draw_cpu_us"] = median(flushes.draw_us);
  state.counters["changed"] = double(flushes.changed());
}

// The flush at 10,000 members against the flush at 1,000, taken in turns
// within one run so that both meet the same load: the ratios of their
// medians, in wall time and in processor time, say whether the flush
// grows with the roster (1 when it does not).
void RosterFlushGrowth(benchmark::State& state) {
  Flushes small(1'000);
  Flushes large(kMembers);
  for (auto _ : state) {
    state.PauseTiming();
    small.prepare();
    state.ResumeTiming();
    small.run();
    state.PauseTiming();
    large.prepare();
    state.ResumeTiming();
    large.run();
  }
  const double small_ms = small.samples.median(), large_ms = large.samples.median();
  state.counters["p50_1k_ms"] = small_ms;
  state.counters["p50_10k_ms"] = large_ms;
  state.counters["wall_10k_1k"] = small_ms > 0 ? large_ms / small_ms : 0;
  const double small_cpu = median(small.cpu_us), large_cpu = median(large.cpu_us);
  state.counters["cpu_10k_1k"] = small_cpu > 0 ? large_cpu / small_cpu : 0;
  // Which part grows, by the difference of the medians of its processor time.
  state.counters["model_grows_us"] = median(large.model_us) - median(small.model_us);
  state.counters["window_grows_us"] = median(large.window_us) - median(small.window_us);
  state.counters["draw_grows_us"] = median(large.draw_us) - median(small.draw_us);
}

// Writes over more memory than the processor's own caches hold.
void evict_caches() {
  static std::vector<char> other(std::size_t(8) << 20);
  for (std::size_t i = 0; i < other.size(); i += 64) other[i] = char(other[i] + 1);
  benchmark::ClobberMemory();
}

// The model's part of the same flush, without the window: what walking the
// new list against the old one costs, the old list's release included.
void RosterModelFlush24Rows(benchmark::State& state) {
  const auto count = std::uint32_t(state.range(0));
  const std::vector<chat::ChatUser> all = members(count);
  const std::vector<chat::ChatUser> fewer = members(count, (count - 2) / 23);
  ChatWindowModel model;
  ChannelTab tab = joining_channel_tab(chat::ChatChannel::Public{1033}, "General", "9:00 AM");
  tab.slot = 0;
  tab.roster_complete = true;
  tab.members = all;
  model.restore_tabs({std::move(tab)});
  (void)model.shown_members();
  bool toggle = false;
  for (auto _ : state) {
    state.PauseTiming();
    toggle = !toggle;
    model.store_roster({toggle ? fewer : all, true, 0}, std::chrono::steady_clock::now());
    // Between two flushes the window draws and the session reads: neither
    // list is still in the processor's caches when the next flush comes.
    evict_caches();
    state.ResumeTiming();
    benchmark::DoNotOptimize(model.flush_rosters());
  }
}

void RosterFullReload(benchmark::State& state) {
  Column c(members(kMembers));
  Samples samples;
  for (auto _ : state) {
    samples.start();
    c.delegate.roster().reload_roster();
    c.draw();
    samples.stop();
    state.PauseTiming();
    Column::settle();
    state.ResumeTiming();
  }
  samples.report(state);
}

void RosterFilterScan(benchmark::State& state) {
  const std::vector<chat::ChatUser> list = members(kMembers);
  for (auto _ : state) benchmark::DoNotOptimize(filtered_user_ids(list, QStringLiteral("7")));
}

// Heap bytes held by 10,000 members and the column showing them.
void RosterMemory(benchmark::State& state) {
  for (auto _ : state) {
    const std::size_t start = mallinfo2().uordblks;
    auto c = std::make_unique<Column>(std::vector<chat::ChatUser>{});
    const std::size_t empty = mallinfo2().uordblks;
    auto list = members(kMembers);
    const std::size_t listed = mallinfo2().uordblks;
    {
      auto tabs = c->delegate.model().edit_tabs();
      (*tabs)[0].members = std::move(list);
    }
    c->delegate.roster().reload_roster();
    Column::settle();
    const std::size_t shown = mallinfo2().uordblks;
    state.counters["column_empty_kib"] = double(empty - start) / 1024;
    state.counters["members_kib"] = double(listed - empty) / 1024;
    state.counters["rows_kib"] = double(shown > listed ? shown - listed : 0) / 1024;
    state.counters["row_views"] = double(c->delegate.roster().roster->subviews().size());
  }
}

BENCHMARK(RosterTypeOneCharacter)->Unit(benchmark::kMillisecond);
// Each flush waits out the last one's animation: a fixed count keeps the run short.
BENCHMARK(RosterFlush24Rows)->Arg(1'000)->Arg(kMembers)->Iterations(80)->Unit(benchmark::kMillisecond);
BENCHMARK(RosterFlushGrowth)->Iterations(80)->Unit(benchmark::kMillisecond);
BENCHMARK(RosterModelFlush24Rows)->Arg(1'000)->Arg(kMembers)->Unit(benchmark::kMicrosecond);
BENCHMARK(RosterFullReload)->Unit(benchmark::kMillisecond);
BENCHMARK(RosterFilterScan)->Unit(benchmark::kMillisecond);
BENCHMARK(RosterMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return run_offscreen_benchmarks(argc, argv,
                                  {{"RosterTypeOneCharacter", "RosterFullReload"},
                                   {"RosterFlush24Rows/10000/iterations:80", "RosterFullReload"},
                                   {"RosterFlush24Rows/10000/iterations:80", "RosterFlush24Rows/1000/iterations:80"},
                                   {"RosterModelFlush24Rows/10000", "RosterModelFlush24Rows/1000"},
                                   {"RosterFilterScan", "RosterFullReload"}});
}
