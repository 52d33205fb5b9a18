// What the roster column of a 10,000-member channel costs, offscreen, with
// the real chat area: typing one filter character (filter, table update and
// drawing the column), one flush of a member list in which 24 rows changed
// (at 1,000 and at 10,000 members: the flush should not grow with the
// roster), and the memory the members and the roster's views hold. The
// references, in the same binary, are a full reload of the column and the
// bare filter scan; ratios against them close the report. Each timed
// benchmark also reports the median, 95th percentile and longest of its
// iterations (`p50_ms`, `p95_ms`, `max_ms`), wall time.
//
// Run: roster_bench [benchmark options]

#include <QApplication>
#include <QTemporaryDir>

#include <malloc.h>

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
#include "app/desktop/shell/modal_window.hpp"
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
    u.presence_state = std::uint8_t(i % 6);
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
    s.chat_chrome->set_hidden(false);
    s.chat_chrome->set_alpha(1);
    ChannelTab tab = joining_channel_tab(chat::ChatChannel::Public{1033}, "General", "9:00 AM");
    tab.slot = 0;
    tab.roster_complete = true;
    tab.members = std::move(list);
    *s.model.edit_tabs() = {std::move(tab)};
    window->show();
    delegate.reload_roster();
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
    c.delegate.apply_roster_filter(QString());
    Column::settle();
    state.ResumeTiming();
    samples.start();
    c.delegate.type_roster_filter(QStringLiteral("7"));
    c.draw();
    samples.stop();
  }
  samples.report(state);
  state.counters["shown"] = double(c.delegate.roster().roster->number_of_rows());
}

void RosterFlush24Rows(benchmark::State& state) {
  // Every other flush removes 24 members spread over the list; the next
  // brings them back.
  const auto count = std::uint32_t(state.range(0));
  const std::vector<chat::ChatUser> all = members(count);
  // Dropping every k-th member from position 1 drops 24 of them.
  const std::vector<chat::ChatUser> fewer = members(count, (count - 2) / 23);
  Column c(all);
  Samples samples;
  bool toggle = false;
  for (auto _ : state) {
    state.PauseTiming();
    toggle = !toggle;
    c.delegate.model().store_roster({toggle ? fewer : all, true, 0}, std::chrono::steady_clock::now());
    Column::settle_animations();
    state.ResumeTiming();
    samples.start();
    c.delegate.flushRosterUpdates(nullptr);
    c.draw();
    samples.stop();
  }
  samples.report(state);
  state.counters["changed"] = double(all.size() - fewer.size());
}

void RosterFullReload(benchmark::State& state) {
  Column c(members(kMembers));
  Samples samples;
  for (auto _ : state) {
    samples.start();
    c.delegate.reload_roster();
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
    c->delegate.reload_roster();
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
BENCHMARK(RosterFullReload)->Unit(benchmark::kMillisecond);
BENCHMARK(RosterFilterScan)->Unit(benchmark::kMillisecond);
BENCHMARK(RosterMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return run_offscreen_benchmarks(argc, argv,
                                  {{"RosterTypeOneCharacter", "RosterFullReload"},
                                   {"RosterFlush24Rows/10000/iterations:80", "RosterFullReload"},
                                   {"RosterFlush24Rows/10000/iterations:80", "RosterFlush24Rows/1000/iterations:80"},
                                   {"RosterFilterScan", "RosterFullReload"}});
}
