// What the roster column of a 10,000-member channel costs, offscreen, with
// the real chat area: typing one filter character (filter, table update and
// drawing the column), one flush of a member list in which 24 rows changed,
// and the memory the members and the roster's views hold. The references,
// in the same binary, are a full reload of the column and the bare filter
// scan; ratios against them close the report.
//
// Run: roster_bench [benchmark options]

#include <QApplication>
#include <QTemporaryDir>

#include <malloc.h>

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
  void draw() { benchmark::DoNotOptimize(delegate.state().roster_scroll_view->grab()); }
  static void settle() { QCoreApplication::processEvents(); }
};

void RosterTypeOneCharacter(benchmark::State& state) {
  Column c(members(kMembers));
  for (auto _ : state) {
    state.PauseTiming();
    c.delegate.apply_roster_filter(QString());
    Column::settle();
    state.ResumeTiming();
    c.delegate.type_roster_filter(QStringLiteral("7"));
    c.draw();
  }
  state.counters["shown"] = double(c.delegate.state().roster->number_of_rows());
}

void RosterFlush24Rows(benchmark::State& state) {
  // Every other flush removes 24 members spread over the list; the next
  // brings them back.
  const std::vector<chat::ChatUser> all = members(kMembers);
  const std::vector<chat::ChatUser> fewer = members(kMembers, 417);
  Column c(all);
  bool toggle = false;
  for (auto _ : state) {
    state.PauseTiming();
    toggle = !toggle;
    c.delegate.model().store_roster({toggle ? fewer : all, true, 0}, std::chrono::steady_clock::now());
    Column::settle();
    state.ResumeTiming();
    c.delegate.flushRosterUpdates(nullptr);
    c.draw();
  }
  state.counters["changed"] = double(all.size() - fewer.size());
}

void RosterFullReload(benchmark::State& state) {
  Column c(members(kMembers));
  for (auto _ : state) {
    c.delegate.reload_roster();
    c.draw();
    state.PauseTiming();
    Column::settle();
    state.ResumeTiming();
  }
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
    state.counters["row_views"] = double(c->delegate.state().roster->subviews().size());
  }
}

BENCHMARK(RosterTypeOneCharacter)->Unit(benchmark::kMillisecond);
BENCHMARK(RosterFlush24Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(RosterFullReload)->Unit(benchmark::kMillisecond);
BENCHMARK(RosterFilterScan)->Unit(benchmark::kMillisecond);
BENCHMARK(RosterMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return run_offscreen_benchmarks(argc, argv,
                                  {{"RosterTypeOneCharacter", "RosterFullReload"},
                                   {"RosterFlush24Rows", "RosterFullReload"},
                                   {"RosterFilterScan", "RosterFullReload"}});
}
