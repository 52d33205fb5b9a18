// What release notes cost, offscreen in the update panel's view (680
// points wide, its insets, its font, in its scroll view), in the parts the
// bars set:
//
// Convert/<kind>: the conversion, as the renderer runs it: on a thread of
// its own that has loaded no font yet, the notes' document built, bounded,
// reshaped, given its fonts and laid out at the view's width
// (notes/document.hpp). Its time is the processor time of that
// thread, fonts included, and "slowest_ms" the slowest of the runs. The
// bar: 250 ms. "cut" is 1 for notes cut at the bounds.
//
// First/<kind>: the conversion as a user meets it, the first time in a
// process of its own (this program again) that has converted nothing
// before: on a fresh thread, as the renderer runs it, that thread's
// processor time, three times, "fastest_ms" and "slowest_ms" the fastest
// and slowest of the three, "cut" 1 when the notes end early (at a bound,
// or where the conversion's budget of processor time is spent).
//
// Show/<kind>: all the window's thread does with the converted notes once
// it has loaded their fonts, in its processor time: the hand-over of the
// document to the panel's view and the drawing of what the panel shows.
//
// Stall/<kind>: the same the first time, in a process of its own (this
// program again) whose window's thread has drawn the panel but loaded no
// font for the notes: from the panel being given the notes to its first
// drawing of them, in that thread's processor time ("slowest_ms" the
// longest of the runs) and wall time ("wall_ms"). The bar: 100 ms. The
// child's most resident memory, once the conversion is over, is
// "peak_mb": the process's whole, the notes' conversion included (the
// bar: 100 MB above that of the one-paragraph note).
//
// The kinds (notes_kinds.hpp): ordinary notes as large as the bounds let
// through, notes that once froze or held the window, the kinds whose
// parse or rendering ran past the budgets that decided before, a letter of
// every script and 300 KB of random bytes, and notes as authors write them
// (tests/update_bridge/notes/ordinary_notes.hpp). The reference is a note of one
// paragraph.
//
// Import/<n> converts n ordinary paragraphs off the window (one spacing
// pass); Import/blockwise/<n> spaces them block by block in a document a
// view shows, as the notes were spaced before: the ratios show the one is
// linear and the other is not.
//
// Run: notes_bench [benchmark options]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>

#include "../ratio_report.hpp"
#include "notes_kinds.hpp"

#include "app/desktop/update/update_ui.hpp"
#include "app/platform/scroll_view.hpp"
#include "app/platform/text_view.hpp"
#include "update_bridge/notes/page.hpp"
#include "update_bridge/notes/document.hpp"
#include "update_bridge/notes/renderer.hpp"
#include "update_bridge/update_bridge.hpp"
#include "thread_clock.hpp"

namespace {

using notes_bench::Notes;
using notes_bench::notes_of;
using update_bridge::release_notes_page;

using OpenPanel = OpenNotesPanel;

update_bridge::NotesLayout panel_layout() {
  app::platform::TextView view({0, 0, 680, 248});
  view.set_text_container_inset({22, 20});
  view.set_html(QString());
  return update_bridge::NotesLayout::of(*view.document());
}

// The notes converted on a thread of their own, as the renderer converts
// them; the conversion's processor time in `seconds`.
std::unique_ptr<QTextDocument> converted_elsewhere(const Notes& notes, const update_bridge::NotesLayout& layout,
                                                   double* seconds) {
  std::unique_ptr<QTextDocument> converted;
  QThread* thread = QThread::create([&] {
    const notes_bench::ThreadClock clock;
    converted = update_bridge::release_notes_document(notes.text, notes.format, layout);
    *seconds = double(clock.spent().count()) / 1e9;
    converted->moveToThread(QCoreApplication::instance()->thread());
  });
  thread->start();
  thread->wait();
  delete thread;
  // As the renderer's hand-over does by its queued call: the document's
  // timers and its layout's, moved with it, are registered on this thread
  // first.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  return converted;
}

// The conversion on a thread of its own, in that thread's processor time
// from its start to its end.
void BM_Convert(benchmark::State& state) {
  const Notes notes = notes_of(int(state.range(0)));
  const update_bridge::NotesLayout layout = panel_layout();
  int blocks = 0;
  int characters = 0;
  bool cut = false;
  double slowest = 0;
  for (auto _ : state) {
    double seconds = 0;
    const std::unique_ptr<QTextDocument> converted = converted_elsewhere(notes, layout, &seconds);
    blocks = converted->blockCount();
    characters = converted->characterCount();
    cut = converted->toPlainText().endsWith(u'\u2026');
    state.SetIterationTime(seconds);
    slowest = std::max(slowest, seconds);
  }
  state.SetLabel(notes.name);
  // What the last conversion kept, and the slowest conversion.
  state.counters["blocks"] = blocks;
  state.counters["characters"] = characters;
  state.counters["cut"] = cut;
  state.counters["slowest_ms"] = slowest * 1e3;
}

// One show into the panel's view, built once as the panel builds it, in the
// window's thread's processor time: the converted document handed over
// and drawn where the panel shows it (the view follows its height).
void BM_Show(benchmark::State& state) {
  const Notes notes = notes_of(int(state.range(0)));
  const update_bridge::NotesLayout layout = panel_layout();
  OpenPanel panel;
  double height = 0;
  int blocks = 0;
  for (auto _ : state) {
    double seconds = 0;
    std::unique_ptr<QTextDocument> converted = converted_elsewhere(notes, layout, &seconds);
    blocks = converted->blockCount();
    const notes_bench::ThreadClock clock;
    update_bridge::adopt_notes(*converted);
    panel.view->show_document(std::move(converted));
    height = panel.view->document()->size().height();
    benchmark::DoNotOptimize(panel.scroll.grab());
    state.SetIterationTime(double(clock.spent().count()) / 1e9);
  }
  state.SetLabel(notes.name);
  state.counters["blocks"] = blocks;
  state.counters["height"] = height;
}

// The most memory the process has held, resident, in kilobytes.
long long peak_kilobytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  long long peak = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %lld", &peak) == 1) break;
  }
  std::fclose(status);
  return peak;
}

// In the child: the notes of `kind` given to the open panel, as the update
// events give them, until its first drawing of them; writes the window's
// thread's processor time and the wall time, in nanoseconds. The thread
// reads its own clock once before and once after, and waits for the notes
// in its event loop, woken by the view's change: nothing polls it.
int stall_child(int kind) {
  const Notes notes = notes_of(kind);
  OpenPanel panel;
  const QTextDocument* before = panel.view->document();
  QEventLoop shown;
  QObject::connect(panel.view->editor(), &QTextEdit::textChanged, &shown, [&] {
    if (panel.view->document() != before) shown.quit();
  });
  QTimer::singleShot(60'000, &shown, [&] { shown.exit(1); });
  const notes_bench::ThreadClock processor;
  QElapsedTimer wall;
  wall.start();
  app::desktop::render_release_notes(panel.view, notes.text, notes.format);
  if (shown.exec() != 0) return 1;
  (void)panel.scroll.grab();
  const auto spent = processor.spent();
  update_bridge::ReleaseNotesRenderer::wait_for_conversions();
  std::printf("%lld %lld %lld\n", static_cast<long long>(spent.count()), static_cast<long long>(wall.nsecsElapsed()),
              peak_kilobytes());
  std::fflush(stdout);
  return 0;
}

// In the child: the notes of `kind` converted once, on a thread of their
// own; writes that thread's processor time in nanoseconds and whether the
// notes were cut.
int first_child(int kind) {
  const Notes notes = notes_of(kind);
  double seconds = 0;
  const std::unique_ptr<QTextDocument> converted = converted_elsewhere(notes, panel_layout(), &seconds);
  std::printf("%lld %d\n", static_cast<long long>(seconds * 1e9), int(converted->toPlainText().endsWith(u'\u2026')));
  std::fflush(stdout);
  return 0;
}

// Runs this program as the child `flag` names for notes `kind`, and reads
// the `count` figures it writes; none when it fails or writes fewer.
std::optional<std::vector<long long>> child_figures(const QString& flag, int kind, std::size_t count) {
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {flag, QString::number(kind)});
  if (!child.waitForFinished(120'000) || child.exitCode() != 0) return std::nullopt;
  std::vector<long long> figures;
  for (const QByteArray& word : child.readAllStandardOutput().simplified().split(' ')) {
    bool number = false;
    figures.push_back(word.toLongLong(&number));
    if (!number) return std::nullopt;
  }
  if (figures.size() != count) return std::nullopt;
  return figures;
}

void BM_First(benchmark::State& state) {
  const int kind = int(state.range(0));
  double fastest = 0;
  double slowest = 0;
  long long cut = 0;
  for (auto _ : state) {
    const auto figures = child_figures(QStringLiteral("--first-child"), kind, 2);
    if (!figures) {
      state.SkipWithError("the child did not convert the notes");
      break;
    }
    cut = (*figures)[1];
    const double ms = double((*figures)[0]) / 1e6;
    state.SetIterationTime(ms / 1e3);
    fastest = fastest == 0 ? ms : std::min(fastest, ms);
    slowest = std::max(slowest, ms);
  }
  state.SetLabel(notes_of(kind).name);
  state.counters["fastest_ms"] = fastest;
  state.counters["slowest_ms"] = slowest;
  state.counters["cut"] = cut;
}

void BM_Stall(benchmark::State& state) {
  const int kind = int(state.range(0));
  double slowest = 0;
  double slowest_wall = 0;
  double peak_mb = 0;
  for (auto _ : state) {
    const auto figures = child_figures(QStringLiteral("--stall-child"), kind, 3);
    if (!figures) {
      state.SkipWithError("the child did not show the notes");
      break;
    }
    const auto [processor, wall, peak] = std::tuple((*figures)[0], (*figures)[1], (*figures)[2]);
    state.SetIterationTime(double(processor) / 1e9);
    slowest = std::max(slowest, double(processor) / 1e6);
    slowest_wall = std::max(slowest_wall, double(wall) / 1e6);
    peak_mb = std::max(peak_mb, double(peak) / 1024);
  }
  state.SetLabel(notes_of(kind).name);
  state.counters["slowest_ms"] = slowest;
  state.counters["wall_ms"] = slowest_wall;
  state.counters["peak_mb"] = peak_mb;
}

std::string paragraphs(int n) {
  std::string html;
  for (int i = 0; i < n; ++i) html += "<p>Paragraph " + std::to_string(i) + " of ordinary notes.</p>";
  return release_notes_page(html, "html");
}

void BM_Import(benchmark::State& state) {
  const std::string page = paragraphs(int(state.range(0)));
  for (auto _ : state) {
    const std::unique_ptr<QTextDocument> notes = update_bridge::new_notes_document();
    update_bridge::valtrice_sparkle_render_release_notes(notes.get(), page.c_str());
    benchmark::DoNotOptimize(notes->blockCount());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Import)->Name("Import")->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

// The spacing as it was: the page imported into the document of the view,
// which follows its height, then one cursor per block.
void BM_ImportBlockwise(benchmark::State& state) {
  const QString page = QString::fromStdString(paragraphs(int(state.range(0))));
  for (auto _ : state) {
    app::platform::TextView view({0, 0, 680, 248});
    view.set_html(QString());
    view.document()->setHtml(page);
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
      QTextBlockFormat format = block.blockFormat();
      format.setLineHeight(5, QTextBlockFormat::LineDistanceHeight);
      format.setBottomMargin(14);
      QTextCursor(block).setBlockFormat(format);
    }
    benchmark::DoNotOptimize(view.document()->size());
  }
}
BENCHMARK(BM_ImportBlockwise)->Name("Import/blockwise")->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--stall-child") == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    return stall_child(std::atoi(argv[2]));
  }
  if (argc == 3 && std::strcmp(argv[1], "--first-child") == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    return first_child(std::atoi(argv[2]));
  }
  for (int kind = 0; kind < notes_bench::kinds(); ++kind) {
    const std::string& id = notes_bench::kind_ids().at(std::size_t(kind));
    benchmark::RegisterBenchmark(("Convert/" + id).c_str(), BM_Convert)
        ->Arg(kind)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("First/" + id).c_str(), BM_First)
        ->Arg(kind)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Show/" + id).c_str(), BM_Show)
        ->Arg(kind)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Stall/" + id).c_str(), BM_Stall)
        ->Arg(kind)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
  }
  return run_offscreen_benchmarks(argc, argv,
                                  {{"Show/paragraphs", "Show/one_paragraph"},
                                   {"Show/wide_table", "Show/one_paragraph"},
                                   {"Show/alternating_directions", "Show/one_paragraph"},
                                   {"Show/markdown_both_directions", "Show/one_paragraph"},
                                   {"Show/plain_paragraph_30k", "Show/one_paragraph"},
                                   {"Convert/style_over_nested_links", "Convert/one_paragraph"},
                                   {"Convert/alternating_directions", "Convert/one_paragraph"},
                                   {"Convert/markdown_both_directions", "Convert/one_paragraph"},
                                   {"Import/1000", "Import/250"},
                                   {"Import/blockwise/1000", "Import/blockwise/250"}});
}
