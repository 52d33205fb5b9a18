// What release notes cost the window, offscreen in the update panel's view
// (680 points wide, its insets, its font): the notes' document, converted
// beforehand as the renderer's pool thread does, handed to the view and laid
// out, which is all the main thread does with them. Each Show case is the
// largest of its kind the bounds let through as rich text (plain text at
// its own cut), or notes past the bounds that once froze the window and now
// arrive as plain text; the reference is a note of one paragraph. The goal
// is under 100 ms for each.
//
// Import/<n> converts n ordinary paragraphs off the window (one spacing
// pass); Import/blockwise/<n> spaces them block by block in a document a
// view shows, as the notes were spaced before: the ratios show the one is
// linear and the other is not.
//
// Run: notes_bench [benchmark options]

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "../ratio_report.hpp"

#include "app/platform/text_view.hpp"
#include "update_bridge/release_notes.hpp"
#include "update_bridge/release_notes_import.hpp"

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
  bool rich = true;
};

// The largest of each kind within the bounds (checked when the benchmark
// starts: each must still be rich, or plain text where meant).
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
    case 5: {
      std::string text;
      for (int i = 0; text.size() < 2 * update_bridge::kMaxPlainNotesBytes; ++i)
        text += "line " + std::to_string(i) + " of plain notes\n";
      return {"plain text", "plain-text", text, false};
    }
    case 9: return {"a declaration before 20 nested tables", "html", "<!x '>" + repeated("<table><tr><td>", 20), false};
    case 10:
      return {"tables nested 660 deep, an apostrophe before them", "html",
              "<p x=a'>" + repeated("<table><tr><td>", 660) + "<p y='>", false};
    case 11:
      return {"a table of 127 columns padded over 32,000 lines", "markdown",
              "|" + repeated("a|", 127) + "\n|" + repeated("-|", 127) + "\n" + repeated("x\n", 32000), false};
    default: {
      std::string words;
      for (int i = 0; words.size() < 31'000; ++i) words += "word" + std::to_string(i) + " ";
      return {"long text", "html", "<p>" + words + "</p>"};
    }
  }
}

// One show: a fresh view as the panel builds it, the document handed over
// and laid out (the view follows its height).
void BM_Show(benchmark::State& state) {
  const Notes notes = notes_of(int(state.range(0)));
  const std::unique_ptr<QTextDocument> converted = update_bridge::release_notes_document(notes.text, notes.format);
  const auto plain =
      import_release_notes_page(update_bridge::plain_release_notes_page(notes.text));
  const bool rich = converted->toPlainText() != plain->toPlainText();
  if (rich != notes.rich) state.SkipWithError("the notes are not where they belong");
  double height = 0;
  for (auto _ : state) {
    state.PauseTiming();
    app::platform::TextView view({0, 0, 680, 248});
    view.set_text_container_inset({22, 20});
    state.ResumeTiming();
    view.set_html(QString());
    update_bridge::show_release_notes_document(view.document(), *converted);
    height = view.document()->size().height();
    benchmark::DoNotOptimize(height);
  }
  state.SetLabel(notes.name);
  state.counters["blocks"] = converted->blockCount();
  state.counters["height"] = height;
}
BENCHMARK(BM_Show)->Name("Show/one_paragraph")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Show)->Name("Show/paragraphs")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Show)->Name("Show/list_items")->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Show)->Name("Show/long_table")->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Show)->Name("Show/nested_lists")->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Show)->Name("Show/plain_text")->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Show)->Name("Show/wide_table")->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Show)->Name("Show/long_text_in_a_table")->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Show)->Name("Show/long_text")->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Show)->Name("Show/declaration_then_tables")->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Show)->Name("Show/apostrophe_then_tables")->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Show)->Name("Show/padded_markdown_table")->Arg(11)->Unit(benchmark::kMillisecond);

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
                                   {"Show/list_items", "Show/one_paragraph"},
                                   {"Show/long_table", "Show/one_paragraph"},
                                   {"Show/wide_table", "Show/one_paragraph"},
                                   {"Show/long_text_in_a_table", "Show/one_paragraph"},
                                   {"Show/long_text", "Show/one_paragraph"},
                                   {"Show/nested_lists", "Show/one_paragraph"},
                                   {"Show/plain_text", "Show/one_paragraph"},
                                   {"Show/declaration_then_tables", "Show/one_paragraph"},
                                   {"Show/apostrophe_then_tables", "Show/one_paragraph"},
                                   {"Show/padded_markdown_table", "Show/one_paragraph"},
                                   {"Import/1000", "Import/250"},
                                   {"Import/blockwise/1000", "Import/blockwise/250"}});
}
