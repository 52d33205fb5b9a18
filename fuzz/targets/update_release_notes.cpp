// Release notes as the update panel gets them: the first input byte picks
// the format (Markdown, HTML, plain text), the rest is the notes. The page
// always has the template around it and never a NUL; the document the
// panel is given, which is what Qt's layout reads, stays within the
// document and text bounds. That document is measured here by a walk of
// its own, block by block through the frames each block sits in, not by
// the measure the notes code bounds itself with: a spelling of a nested
// table that one reader misses shows in the other. Inputs run to a
// quarter of a megabyte: nested tables, quotes and list items only cost at
// sizes the default 4 KB inputs never reach.
//
// Each input is held to the panel's bar, in processor time of this thread
// (a loaded machine must not make an input a finding): the conversion
// within 250 ms, or abandoned for plain text that converts within 250 ms
// itself; and what the main thread then does (the hand-over into a
// document like the panel's view, its layout and the drawing of what the
// panel shows first) within 100 ms. An input over the bar is run again, up
// to twice, and is a finding only when every run is over. A build without
// optimisation (CI's, whose sanitizers share it with the tests) converts
// the seeds two to eight times slower than bench/notes does, and holds
// each input to four times the bar: what the bar is for, notes that cost
// seconds or minutes, still shows.

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <QVariant>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "update_bridge/release_notes.hpp"
#include "update_bridge/release_notes_bounds.hpp"
#include "update_bridge/release_notes_import.hpp"

// Fontconfig keeps what it loads for the life of the process and never
// frees it; the layout here loads fonts, which is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::default_max_len(argc, argv, 256 * 1024);
  // Qt's text classes need an application (fonts), though no window opens.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int app_argc = 1;
  static char* app_argv[] = {(*argv)[0], nullptr};
  static QGuiApplication app(app_argc, app_argv);
  return 0;
}

namespace {

// The tables around the block, innermost first, and every frame it sits in
// below the root.
std::size_t frames_around(const QTextBlock& block, std::set<const QTextTable*>& tables) {
  std::size_t depth = 0;
  QTextCursor cursor(block);
  for (QTextFrame* frame = cursor.currentFrame(); frame != nullptr && frame->parentFrame() != nullptr;
       frame = frame->parentFrame()) {
    ++depth;
    if (const auto* table = qobject_cast<const QTextTable*>(frame)) tables.insert(table);
  }
  return depth;
}

// The longest grapheme cluster of `text`, in UTF-16 units.
qsizetype longest_cluster(const QString& text) {
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
  qsizetype longest = 0;
  for (qsizetype at = 0, next = clusters.toNextBoundary(); next != -1; at = next, next = clusters.toNextBoundary()) {
    longest = std::max(longest, next - at);
  }
  return longest;
}

// A document like the panel's view: it loads nothing, and has its width,
// insets and font.
class ViewDocument : public QTextDocument {
 public:
  ViewDocument() {
    setUndoRedoEnabled(false);
    const update_bridge::NotesLayout layout;
    setDefaultFont(layout.font);
    QTextFrameFormat frame = rootFrame()->frameFormat();
    frame.setLeftMargin(layout.inset_width);
    frame.setRightMargin(layout.inset_width);
    frame.setTopMargin(layout.inset_height);
    frame.setBottomMargin(layout.inset_height);
    rootFrame()->setFrameFormat(frame);
    setTextWidth(layout.width);
  }

 protected:
  QVariant loadResource(int type, const QUrl&) override {
    if (type != QTextDocument::ImageResource) return {};
    QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    return blank;
  }
};

std::chrono::nanoseconds thread_time() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

#if defined(__OPTIMIZE__)
constexpr int kSlower = 1;
#else
constexpr int kSlower = 4;
#endif

struct Costs {
  std::chrono::nanoseconds plain{};
  std::chrono::nanoseconds conversion{};
  std::chrono::nanoseconds main_thread{};

  bool within_bar() const {
    using std::chrono::milliseconds;
    return plain <= kSlower * milliseconds(250) && conversion <= kSlower * milliseconds(250) + plain &&
           main_thread <= kSlower * milliseconds(100);
  }
};

// The notes as plain text, then converted as they are, then the main
// thread's part with the result.
Costs convert_and_show(std::string_view notes, const char* format, std::unique_ptr<QTextDocument>* document) {
  Costs costs;
  auto start = thread_time();
  (void)update_bridge::plain_notes_document(notes);
  costs.plain = thread_time() - start;
  start = thread_time();
  *document = update_bridge::release_notes_document(notes, format);
  costs.conversion = thread_time() - start;
  start = thread_time();
  ViewDocument view;
  update_bridge::show_release_notes_document(&view, **document);
  (void)view.documentLayout()->documentSize();
  QImage screen(680, 252, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&screen);
  QAbstractTextDocumentLayout::PaintContext context;
  context.clip = QRectF(0, 0, 680, 252);
  view.documentLayout()->draw(&painter, context);
  costs.main_thread = thread_time() - start;
  return costs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kFormats[] = {"markdown", "text/html", "plain-text"};
  const char* format = kFormats[data[0] % 3];
  const std::string_view notes = fuzz::as_text({data + 1, size - 1});

  const std::string page = update_bridge::release_notes_page(notes, format);
  FUZZ_CHECK(page.starts_with("<!doctype html>\n"));
  FUZZ_CHECK(page.ends_with("</body></html>"));
  FUZZ_CHECK(page.find('\0') == std::string::npos);

  std::unique_ptr<QTextDocument> document;
  Costs costs = convert_and_show(notes, format, &document);
  for (int again = 0; again < 2 && !costs.within_bar(); ++again) {
    const Costs next = convert_and_show(notes, format, &document);
    costs.plain = std::min(costs.plain, next.plain);
    costs.conversion = std::min(costs.conversion, next.conversion);
    costs.main_thread = std::min(costs.main_thread, next.main_thread);
  }
  if (!costs.within_bar() || std::getenv("NOTES_FUZZ_COSTS") != nullptr) {
    std::fprintf(stderr, "plain %.1f ms, conversion %.1f ms, main thread %.1f ms\n", double(costs.plain.count()) / 1e6,
                 double(costs.conversion.count()) / 1e6, double(costs.main_thread.count()) / 1e6);
  }
  FUZZ_CHECK(costs.within_bar());

  const update_bridge::DocumentBounds bounds;
  const update_bridge::TextBounds text;
  std::size_t deepest = 0;
  std::size_t blocks = 0;
  std::set<const QTextTable*> tables;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    ++blocks;
    deepest = std::max(deepest, frames_around(block, tables));
    FUZZ_CHECK(std::size_t(block.length() - 1) <= text.block_characters);
    FUZZ_CHECK(std::size_t(longest_cluster(block.text())) <= text.cluster_units);
  }
  std::size_t cells = 0;
  for (const QTextTable* table : tables) cells += std::size_t(table->rows()) * std::size_t(table->columns());
  FUZZ_CHECK(deepest <= bounds.table_depth);
  FUZZ_CHECK(cells <= bounds.table_cells);
  FUZZ_CHECK(blocks <= bounds.blocks);
  // Within the bound, but for the breaks long blocks were split at.
  FUZZ_CHECK(std::size_t(document->toPlainText().size()) <= bounds.characters + blocks);
  return 0;
}
