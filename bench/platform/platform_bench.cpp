// What the chat window pays per roster change and per transcript line,
// offscreen: reloading a 10,000-row table and scrolling it by a page, and
// appending one line to a 2,000-entry text view or dropping its oldest
// 500. The references, in the same binary, are the eager rebuilds these
// replace: one view for every row of a 500-row table, and the whole
// 2,000-line text laid out again. Ratios against them close the report.
//
// Run: platform_bench [benchmark options]

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "../ratio_report.hpp"

#include "app/platform/box.hpp"
#include "app/platform/image_view.hpp"
#include "app/platform/label.hpp"
#include "app/platform/scroll_view.hpp"
#include "app/platform/table_view.hpp"
#include "app/platform/text_view.hpp"

namespace {

using namespace app::platform;

// A roster row as the window builds it: selection box, portrait, presence
// icon, name and presence labels.
View* make_row(double width) {
  auto* row = new View({0, 0, width, 52});
  row->set_identifier("member");
  auto* selection = new Box({4, 1, width - 8, 50});
  selection->set_fill({0.07, 0.19, 0.37, 0.96});
  selection->set_hidden(true);
  row->add_subview(selection);
  row->add_subview(new ImageView({12, 7, 38, 38}));
  row->add_subview(new ImageView({62, 9, 14, 14}));
  row->add_subview(new Label({}, {62, 26, width - 62, 16}));
  row->add_subview(new Label({}, {80, 5, width - 90, 16}));
  return row;
}

void configure(View* row, int index) {
  const auto views = row->subviews();
  static_cast<Label*>(views[3])->set_text(QStringLiteral("Member %1").arg(index));
  static_cast<Label*>(views[4])->set_text(QStringLiteral("Available"));
}

struct Members : TableDataSource {
  int count = 10'000;
  int number_of_rows(TableView&) override { return count; }
  View* view_for_row(TableView& table, int row) override {
    View* v = table.make_view("member");
    if (!v) v = make_row(table.frame().width);
    configure(v, row);
    return v;
  }
  void selection_did_change(TableView&) override {}
};

// The roster's place in the window.
struct Roster {
  View window{{0, 0, 1180, 780}};
  ScrollView* scroll = new ScrollView({864, 92, 288, 578});
  TableView* table = new TableView({0, 0, 288, 578});
  Members members;
  Roster() {
    table->set_row_height(52);
    table->set_intercell_spacing(1);
    table->set_data_source(&members);
    scroll->set_document_view(table);
    window.add_subview(scroll);
    window.show();
    table->reload_data();
    QCoreApplication::processEvents();
  }
};

void TableReload(benchmark::State& state) {
  Roster r;
  for (auto _ : state) r.table->reload_data();
  state.counters["rows"] = r.table->number_of_rows();
}

void TableScrollPage(benchmark::State& state) {
  Roster r;
  double y = 0;
  for (auto _ : state) {
    y = y == 0 ? 578 : 0;
    r.scroll->scroll_to({0, y});
  }
}

// Reference: the old table made a view for every row on each reload.
void TableEagerBuild(benchmark::State& state) {
  View window({0, 0, 1180, 780});
  auto* scroll = new ScrollView({864, 92, 288, 578});
  auto* document = new View({0, 0, 288, 500 * 53.0});
  scroll->set_document_view(document);
  window.add_subview(scroll);
  window.show();
  for (auto _ : state) {
    std::vector<View*> rows;
    for (int i = 0; i < 500; ++i) {
      View* v = make_row(288);
      configure(v, i);
      document->add_subview(v);
      v->set_frame({0, i * 53.0, 288, 52});
      rows.push_back(v);
    }
    for (View* v : rows) delete v;
  }
}

AttributedString line(int i) {
  QFont font;
  font.setPixelSize(13);
  const ParagraphStyle style{TextAlignment::Natural, 2, 5, 58};
  AttributedString s;
  s.append({QStringLiteral("[9:05 AM]  "), font, {0.49, 0.56, 0.66, 1}, style, false, {}});
  s.append({QStringLiteral("Member%1").arg(i % 97), font, {0.2, 0.66, 0.94, 1}, style, false, QString::number(i % 97)});
  s.append({QStringLiteral(":  glhf, the ladder reset is tonight and the map pool changed again, line %1").arg(i),
            font,
            {0.84, 0.88, 0.94, 1},
            style,
            false,
            {}});
  s.append(TextRun::paragraph_break(font, {0.84, 0.88, 0.94, 1}, style));
  return s;
}

// The transcript's place in the window, holding `count` entries.
struct Transcript {
  View window{{0, 0, 1180, 780}};
  ScrollView* scroll = new ScrollView({26, 90, 806, 624});
  TextView* text = new TextView({0, 0, 806, 624});
  int next = 0;
  explicit Transcript(int count) {
    text->set_text_container_inset({14, 12});
    scroll->set_document_view(text);
    window.add_subview(scroll);
    window.show();
    std::vector<AttributedString> lines;
    for (; next < count; ++next) lines.push_back(line(next));
    text->set_entries(lines);
    QCoreApplication::processEvents();
  }
};

void TextAppend(benchmark::State& state) {
  Transcript t(2000);
  for (auto _ : state) {
    t.text->append(line(t.next++));
    state.PauseTiming();
    t.text->remove_first_entries(1);
    state.ResumeTiming();
  }
}

void TextDropOldest500(benchmark::State& state) {
  Transcript t(2000);
  for (auto _ : state) {
    t.text->remove_first_entries(500);
    state.PauseTiming();
    for (int i = 0; i < 500; ++i) t.text->append(line(t.next++));
    state.ResumeTiming();
  }
}

// Reference: the old transcript laid the whole text out again per line.
void TextReplaceWhole(benchmark::State& state) {
  Transcript t(0);
  std::vector<AttributedString> lines;
  for (int i = 0; i < 2000; ++i) lines.push_back(line(i));
  for (auto _ : state) t.text->set_entries(lines);
}

BENCHMARK(TableReload)->Unit(benchmark::kMicrosecond);
BENCHMARK(TableScrollPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(TableEagerBuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextAppend)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextDropOldest500)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextReplaceWhole)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return run_offscreen_benchmarks(argc, argv,
                                  {{"TableReload", "TableEagerBuild"},
                                   {"TableScrollPage", "TableEagerBuild"},
                                   {"TextAppend", "TextReplaceWhole"},
                                   {"TextDropOldest500", "TextReplaceWhole"}});
}
