// What the window's thread spends on notes that held it for seconds: a
// letter of every script, and 300 KB of random bytes. Each runs in a
// process of its own (ctest runs every case apart), so the thread has
// loaded no font for them before, with the fonts a desktop falls back on.
//
// The one time a test here asserts: the window's thread may spend at most
// 100 ms on any notes. It is measured in that thread's own processor time
// from the moment the panel is given the notes to its first drawing of
// them: the time the thread is kept from the window, whatever else the
// machine runs (wall time on a loaded machine counts the other processes
// too). A control shows the measure sees a thread kept busy.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTextDocument>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "app/desktop/update/update_ui.hpp"
#include "machine_load.hpp"
#include "notes_that_held.hpp"
#include "qt_app.hpp"
#include "update_bridge/thread_clock.hpp"

namespace {

using namespace std::chrono_literals;

constexpr auto kMostOnTheWindowsThread = 100ms;

struct Spent {
  std::chrono::nanoseconds processor{};
  std::chrono::milliseconds wall{};
};

// Debian's Noto fonts beside the tests' own, before any view: the fonts a
// desktop falls back on for the scripts DejaVu lacks.
struct FallbackFonts {
  bool added = (update_test::qt_app(), update_test::with_fallback_fonts());
};

struct OpenPanel : FallbackFonts, OpenNotesPanel {
  // What the window's thread spends from giving the panel `text` to its
  // first drawing of it; `meanwhile` runs on that thread as the notes
  // convert.
  Spent show(const std::string& text, const std::string& format, const std::function<void()>& meanwhile = {}) {
    const QTextDocument* before = view->document();
    const update_bridge::ThreadClock processor;
    QElapsedTimer wall;
    wall.start();
    app::desktop::render_release_notes(view, text, format);
    if (meanwhile) QTimer::singleShot(0, view, meanwhile);
    EXPECT_TRUE(update_test::run_until([&] { return view->document() != before; }, std::chrono::minutes(1)));
    // The first drawing of what the panel shows of them.
    (void)scroll.grab();
    return {processor.spent(), std::chrono::milliseconds(wall.elapsed())};
  }
};

void report(const char* what, const Spent& spent) {
  const double processor = double(spent.processor.count()) / 1e6;
  std::printf("%s: the window's thread spent %.1f ms of processor time, %lld ms of wall time\n", what, processor,
              static_cast<long long>(spent.wall.count()));
  ::testing::Test::RecordProperty("main_thread_ms", std::to_string(processor));
}

TEST(NotesOnTheWindowsThread, ALetterOfEveryScriptCostsItAtMost100Ms) {
  OpenPanel panel;
  const Spent spent = panel.show(every_script(), "markdown");
  report("a letter of every script", spent);
  EXPECT_LE(spent.processor, kMostOnTheWindowsThread);
}

TEST(NotesOnTheWindowsThread, RandomBytesCostItAtMost100Ms) {
  OpenPanel panel;
  const Spent spent = panel.show(random_high_bytes(), "markdown");
  report("300 KB of random bytes", spent);
  EXPECT_LE(spent.processor, kMostOnTheWindowsThread);
}

// The control: the window's thread kept busy for 150 ms while notes
// convert is seen by the measure.
TEST(NotesOnTheWindowsThread, TheMeasureSeesTheThreadKeptBusy) {
  OpenPanel panel;
  const auto busy = [] {
    const update_bridge::ThreadClock clock;
    while (clock.spent() < 150ms) {
    }
  };
  const Spent spent = panel.show("## New\n\n- Joining is faster.", "markdown", busy);
  report("short notes, the thread kept busy for 150 ms", spent);
  EXPECT_GE(spent.processor, 150ms);
  EXPECT_GT(spent.processor, kMostOnTheWindowsThread);
}

}  // namespace
