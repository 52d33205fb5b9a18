// What release notes cost, offscreen in the update panel's view (680
// points wide, its insets, its font), in the two parts the bar sets:
//
// Convert/<kind>: the conversion, as the renderer runs it: on a fresh
// thread (one that has loaded no font yet), the notes' document built,
// bounded, reshaped and laid out within its budgets (release_notes_import
// .hpp). Its time is the processor time of that thread, fonts included,
// and "slowest_ms" the slowest of the runs. The bar: 250 ms, or the notes
// abandoned for plain text within it.
//
// Show/<kind>: all the main thread does with the converted notes: the
// hand-over to the panel's view, its layout (the view follows its height)
// and the first paint of what the panel shows. The bar: 100 ms. The main
// thread's fonts are loaded after the first round, as they are after the
// first notes; Convert measures what loading them costs, and the
// conversion's layout budget holds that too.
//
// The kinds: ordinary notes as large as the bounds let through, notes
// that once froze the window (tables in tables however spelled, a padded
// Markdown table) and the kinds that held the window or quitting (a style
// sheet over deeply nested links, nested headings and lists, floated
// images, both directions alternating in one paragraph, flag sequences, a
// stack of combining marks, Markdown of both directions, 30 KB of plain
// text in one paragraph), the kinds whose parse or rendering ran past the
// budget (long text after deeply nested table cells, spans, divs or bold
// elements, text the bounds let through after many tags, "![[]()" over 64
// KB and as much of it as the bounds let through), notes as authors write
// them in several scripts, CJK and emoji, and notes asking for more fonts
// than the bound. The reference is a note of one paragraph.
//
// Import/<n> converts n ordinary paragraphs off the window (one spacing
// pass); Import/blockwise/<n> spaces them block by block in a document a
// view shows, as the notes were spaced before: the ratios show the one is
// linear and the other is not.
//
// Run: notes_bench [benchmark options]

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <algorithm>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "../ratio_report.hpp"

#include "app/platform/text_view.hpp"
#include "update_bridge/release_notes.hpp"
#include "update_bridge/release_notes_bounds.hpp"
#include "update_bridge/release_notes_import.hpp"
#include "update_bridge/thread_clock.hpp"

namespace {

using update_bridge::import_release_notes_page;
using update_bridge::release_notes_page;

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct Notes {
  const char* name;
  const char* format;
  std::string text;
};

const std::string kHebrew = "\xd7\x90";
const std::string kFlag = "\xf0\x9f\x87\xba\xf0\x9f\x87\xb8";

// `tag` nested `times` deep, then text to a quarter of a megabyte.
std::string long_text_after(const std::string& tag, int times) {
  std::string html = repeated(tag, times);
  return html + std::string(250'000 - html.size(), 'x');
}

Notes notes_of(int kind) {
  switch (kind) {
    case 0: return {"one paragraph", "markdown", "Joining a channel is **twice as fast**."};
    case 1: {
      std::string text = "## What's new\n\n";
      for (int i = 0; i < 995; ++i) text += "Fixed issue " + std::to_string(i) + ".\n\n";
      return {"paragraphs", "markdown", text};
    }
    case 2: {
      std::string text = "## Changes\n\n";
      for (int i = 0; i < 495; ++i) text += "- change " + std::to_string(i) + " **made**\n";
      return {"list items", "markdown", text};
    }
    case 3: {
      std::string inner = "<table>";
      for (int i = 0; i < 240; ++i) inner += "<tr><td>row " + std::to_string(i) + "</td><td>a</td><td>b</td></tr>";
      inner += "</table>";
      return {"a long table", "html", inner};
    }
    case 4: {
      std::string html;
      for (int i = 0; i < 11; ++i) html += "<ul><li>level " + std::to_string(i);
      html +=
          repeated("</li></ul>", 11) + "<blockquote>" + repeated("<p>quoted line of notes</p>", 600) + "</blockquote>";
      return {"nested lists", "html", html};
    }
    case 5: {
      std::string text;
      for (int i = 0; text.size() < 2 * update_bridge::kMaxPlainNotesBytes; ++i)
        text += "line " + std::to_string(i) + " of plain notes\n";
      return {"plain text", "plain-text", text};
    }
    case 6: {
      std::string row;
      for (int i = 0; i < 800; ++i) row += "<td>" + std::to_string(i) + "</td>";
      return {"a wide table", "html", "<table><tr>" + row + "</tr></table>"};
    }
    case 7: {
      std::string words;
      for (int i = 0; words.size() < 31'000; ++i) words += "word" + std::to_string(i) + " ";
      return {"long text in a table", "html", "<table><tr><td>" + words + "</td></tr></table>"};
    }
    case 8: {
      std::string words;
      for (int i = 0; words.size() < 31'000; ++i) words += "word" + std::to_string(i) + " ";
      return {"long text", "html", "<p>" + words + "</p>"};
    }
    case 9: return {"a declaration before 20 nested tables", "html", "<!x '>" + repeated("<table><tr><td>", 20)};
    case 10:
      return {"tables nested 660 deep, an apostrophe before them", "html",
              "<p x=a'>" + repeated("<table><tr><td>", 660) + "<p y='>"};
    case 11:
      return {"a table of 127 columns padded over 32,000 lines", "markdown",
              "|" + repeated("a|", 127) + "\n|" + repeated("-|", 127) + "\n" + repeated("x\n", 32000)};
    case 12: {
      std::string rules;
      for (int i = 0; i < 100; ++i) rules += "a { color: #12345" + std::to_string(i % 10) + "; }\n";
      return {"a style sheet of 100 rules over 1,995 nested links", "html",
              "<style>" + rules + "</style>" + repeated("<a href=\"https://a.example\">x", 1995)};
    }
    case 13: return {"1,998 nested headings", "html", repeated("<h1>x", 1998)};
    case 14: return {"999 nested lists", "html", repeated("<ul><li>x", 999)};
    case 15: return {"1,998 floated images", "html", repeated("<img src=\"x.png\" style=\"float: left\">", 1998)};
    case 16:
      return {"Latin and Hebrew alternating in one paragraph", "html",
              "<p>" + repeated("a" + kHebrew, 16'000) + "</p>"};
    case 17: return {"8,000 flags in one paragraph", "html", "<p>" + repeated(kFlag, 8000) + "</p>"};
    case 18: return {"a stack of 32,000 combining marks", "html", "<p>a" + repeated("\xcc\x81", 32'000) + "</p>"};
    case 19: {
      std::string text;
      while (text.size() < 60'000) text += "word " + kHebrew + kHebrew + " " + kFlag + " 12 ";
      return {"Markdown of both directions", "markdown", text};
    }
    case 20: {
      std::string text;
      while (text.size() < 2 * update_bridge::kMaxPlainNotesBytes)
        text += "a line of plain " + kHebrew + kHebrew + " notes\n";
      return {"30 KB of plain text in one paragraph", "plain-text", text};
    }
    case 21: return {"long text after 1,000 nested table cells", "html", long_text_after("<table><td>", 1000)};
    case 22: return {"long text after 666 nested bold table cells", "html", long_text_after("<table><td><b>", 666)};
    case 23: return {"long text after 2,000 nested spans", "html", long_text_after("<span>", 2000)};
    case 24: return {"long text after 2,000 nested divs", "html", long_text_after("<div>", 2000)};
    case 25: return {"long text after 1,999 nested bold elements", "html", long_text_after("<b>", 1999)};
    case 26: {
      // As much text as the page's bounds let through after 1,000 nested
      // bold elements, each byte weighing what the 1,000 open weigh.
      std::string html = repeated("<b>", 1000);
      const update_bridge::PageWork tags = update_bridge::page_work(html);
      const std::size_t per_byte = 3 * 1000 + 4;
      html += std::string((update_bridge::PageBounds{}.work - tags.work) / per_byte, 'x');
      return {"the heaviest text the bounds let through, after 1,000 nested bold elements", "html", html};
    }
    case 27: return {"\"![[]()\" over 64 KB", "markdown", repeated("![[]()", 10'900)};
    case 28: return {"\"![[]()\" as far as the bounds let it", "markdown", repeated("![[]()", 1'990)};
    case 29:
      return {"several scripts", "markdown",
              "## What's new \xd7\x9e\xd7\x94 \xd7\x97\xd7\x93\xd7\xa9\n\n- \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d: faster "
              "joins\n- \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7: **fewer** disconnects\n- Regions "
              "\xf0\x9f\x87\xba\xf0\x9f\x87\xb8 \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\n"};
    case 30:
      return {"CJK", "markdown",
              "## 新功能\n\n- 频道加入更快。\n- チャンネルが速く開きます。\n- 채널 목록이 빨라졌습니다.\n"};
    case 31:
      return {"emoji", "markdown",
              "\xf0\x9f\x8e\x89 **Faster joins** \xf0\x9f\x9a\x80\n\n- \xf0\x9f\x91\x8d fixes \xe2\x9c\x85\n"};
    default: {
      // A character of each block of 128 code points of symbols, and a
      // letter of each script, from U+00A0 on.
      std::string text;
      for (char32_t c = 0xA0; c < 0x20000; c += 61) {
        const QString one = QString::fromUcs4(&c, 1);
        if (one.at(0).isPrint()) text += one.toStdString() + " ";
      }
      return {"a character of every script and block of symbols", "markdown", text.substr(0, 60'000)};
    }
  }
}

update_bridge::NotesLayout panel_layout() {
  app::platform::TextView view({0, 0, 680, 248});
  view.set_text_container_inset({22, 20});
  view.set_html(QString());
  return update_bridge::NotesLayout::of(*view.document());
}

// The conversion on a thread of its own, in that thread's processor time
// from its start to its end.
void BM_Convert(benchmark::State& state) {
  const Notes notes = notes_of(int(state.range(0)));
  const update_bridge::NotesLayout layout = panel_layout();
  std::unique_ptr<QTextDocument> converted;
  int blocks = 0;
  int characters = 0;
  double slowest = 0;
  for (auto _ : state) {
    double seconds = 0;
    QThread* thread = QThread::create([&] {
      const update_bridge::ThreadClock clock;
      converted = update_bridge::release_notes_document(notes.text, notes.format, layout);
      seconds = double(clock.spent().count()) / 1e9;
      blocks = converted->blockCount();
      characters = converted->characterCount();
      converted.reset();
    });
    thread->start();
    thread->wait();
    delete thread;
    state.SetIterationTime(seconds);
    slowest = std::max(slowest, seconds);
  }
  state.SetLabel(notes.name);
  // What the last conversion kept, and the slowest conversion.
  state.counters["blocks"] = blocks;
  state.counters["characters"] = characters;
  state.counters["slowest_ms"] = slowest * 1e3;
}

// One show into the panel's view, built once as the panel builds it: the
// document handed over, laid out (the view follows its height) and drawn
// where the panel shows it.
void BM_Show(benchmark::State& state) {
  const Notes notes = notes_of(int(state.range(0)));
  const std::unique_ptr<QTextDocument> converted =
      update_bridge::release_notes_document(notes.text, notes.format, panel_layout());
  app::platform::TextView view({0, 0, 680, 248});
  view.set_text_container_inset({22, 20});
  view.set_html(QStringLiteral("<p>Release notes will appear here when an update is found.</p>"));
  view.show();
  (void)view.grab(QRect(0, 0, 680, 248));
  double height = 0;
  for (auto _ : state) {
    view.set_html(QString());
    update_bridge::show_release_notes_document(view.document(), *converted);
    height = view.document()->size().height();
    benchmark::DoNotOptimize(view.grab(QRect(0, 0, 680, 248)));
  }
  state.SetLabel(notes.name);
  state.counters["blocks"] = converted->blockCount();
  state.counters["height"] = height;
}

#define NOTES(name, kind)                                                                                  \
  BENCHMARK(BM_Convert)->Name("Convert/" name)->Arg(kind)->UseManualTime()->Unit(benchmark::kMillisecond); \
  BENCHMARK(BM_Show)->Name("Show/" name)->Arg(kind)->Unit(benchmark::kMillisecond)

NOTES("one_paragraph", 0);
NOTES("paragraphs", 1);
NOTES("list_items", 2);
NOTES("long_table", 3);
NOTES("nested_lists", 4);
NOTES("plain_text", 5);
NOTES("wide_table", 6);
NOTES("long_text_in_a_table", 7);
NOTES("long_text", 8);
NOTES("declaration_then_tables", 9);
NOTES("apostrophe_then_tables", 10);
NOTES("padded_markdown_table", 11);
NOTES("style_over_nested_links", 12);
NOTES("nested_headings", 13);
NOTES("deeply_nested_lists", 14);
NOTES("floated_images", 15);
NOTES("alternating_directions", 16);
NOTES("flags", 17);
NOTES("combining_stack", 18);
NOTES("markdown_both_directions", 19);
NOTES("plain_paragraph_30k", 20);
NOTES("nested_cells_long_text", 21);
NOTES("nested_bold_cells_long_text", 22);
NOTES("nested_spans_long_text", 23);
NOTES("nested_divs_long_text", 24);
NOTES("nested_bold_long_text", 25);
NOTES("heaviest_text_within_bounds", 26);
NOTES("image_brackets_64k", 27);
NOTES("image_brackets_within_bounds", 28);
NOTES("several_scripts", 29);
NOTES("cjk", 30);
NOTES("emoji", 31);
NOTES("every_script_and_symbol", 32);

std::string paragraphs(int n) {
  std::string html;
  for (int i = 0; i < n; ++i) html += "<p>Paragraph " + std::to_string(i) + " of ordinary notes.</p>";
  return release_notes_page(html, "html");
}

void BM_Import(benchmark::State& state) {
  const std::string page = paragraphs(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(import_release_notes_page(page));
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
