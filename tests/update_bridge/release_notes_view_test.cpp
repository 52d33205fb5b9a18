// Release notes in the platform's rich text view: the spacing after import,
// list markers kept, no file read for anything the notes name, and no import
// at all into a document that would read them.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextBoundaryFinder>
#include <QTextList>
#include <QTextTable>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/desktop/update/update_ui.hpp"
#include "app/platform/text_view.hpp"
#include "held_conversion.hpp"
#include "qt_app.hpp"
#include "temp_folder.hpp"
#include "update_bridge/release_notes.hpp"
#include "update_bridge/release_notes_import.hpp"
#include "update_bridge/release_notes_renderer.hpp"
#include "update_bridge/update_bridge.hpp"

namespace update_bridge {
namespace {

struct NotesView : ::testing::Test {
  // As the update panel does: the view's rich document, then the page, as
  // valtrice_sparkle_render_release_notes() shows it but for its budget.
  void render(std::string_view text, std::string_view format) {
    view.set_html(QString());
    show_release_notes_page(view.document(), release_notes_page(text, format), NotesBudget::none());
  }
  QTextBlock block_starting(const QString& text) {
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next()) {
      if (b.text().startsWith(text)) return b;
    }
    ADD_FAILURE() << "no block starts with " << text.toStdString();
    return {};
  }

  bool app_made = (update_test::qt_app(), true);
  app::platform::TextView view{{0, 0, 680, 248}};
};

struct Spacing {
  const char* block;
  double line_height;
  double before;
  double after;
};

TEST_F(NotesView, HeadingsParagraphsAndListItemsGetTheirSpacing) {
  render(
      "# Title\n\n## Section\n\n### Minor\n\nBody text\n\n- outer\n  - inner\n- outer two\n\n"
      "**Bold start** of a paragraph\n",
      "markdown");
  const Spacing expected[] = {
      {"Title", 5, 0, 20},     {"Section", 5, 10, 14}, {"Minor", 5, 8, 12},      {"Body text", 5, 0, 14},
      {"outer two", 4, -1, 8}, {"inner", 4, -1, 6},    {"Bold start", 5, 8, 12},
  };
  for (const Spacing& s : expected) {
    SCOPED_TRACE(s.block);
    const QTextBlockFormat f = block_starting(QString::fromUtf8(s.block)).blockFormat();
    EXPECT_EQ(f.lineHeightType(), QTextBlockFormat::LineDistanceHeight);
    EXPECT_DOUBLE_EQ(f.lineHeight(), s.line_height);
    if (s.before >= 0) {
      EXPECT_DOUBLE_EQ(f.topMargin(), s.before);
    }
    EXPECT_DOUBLE_EQ(f.bottomMargin(), s.after);
  }
  // The items are still list items, so their markers are drawn.
  EXPECT_NE(block_starting("outer two").textList(), nullptr);
  EXPECT_NE(block_starting("inner").textList(), nullptr);
}

TEST_F(NotesView, TaskListsAndStruckTextShowAsTheRendererMeantThem) {
  render("- [ ] todo\n- [x] done\n\n~~old~~ new\n", "markdown");
  EXPECT_EQ(block_starting("todo").blockFormat().marker(), QTextBlockFormat::MarkerType::Unchecked);
  EXPECT_EQ(block_starting("done").blockFormat().marker(), QTextBlockFormat::MarkerType::Checked);
  const QTextBlock struck = block_starting("old");
  EXPECT_TRUE(struck.begin().fragment().charFormat().fontStrikeOut());
  EXPECT_EQ(struck.text(), "old new");
}

TEST_F(NotesView, PlainTextAndTablesSurviveTheImport) {
  render("a & b\n<c>", "plain-text");
  EXPECT_EQ(view.plain_text(), QString("a & b\n<c>"));
  render("| a | b |\n|---|---|\n| 1 | ~~2~~ |\n", "markdown");
  EXPECT_TRUE(view.plain_text().contains('1'));
  EXPECT_TRUE(view.document()->rootFrame()->childFrames().size() == 1);
}

// The Markdown's delimiter row aligns its columns, header and body alike.
TEST_F(NotesView, TableColumnsAreAlignedAsTheirMarkdownSays) {
  render("| a | b | c |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n", "markdown");
  const auto* table = qobject_cast<QTextTable*>(view.document()->rootFrame()->childFrames().value(0));
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rows(), 3);
  const Qt::Alignment columns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
  for (int row = 0; row < table->rows(); ++row) {
    for (int column = 0; column < 3; ++column) {
      const QTextBlock cell = table->cellAt(row, column).firstCursorPosition().block();
      const Qt::Alignment sides = Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify;
      EXPECT_EQ(cell.blockFormat().alignment() & sides, columns[column])
          << "row " << row << ", " << cell.text().toStdString();
    }
  }
}

TEST_F(NotesView, NullArgumentsChangeNothingAndEmptyNotesClearTheOldOnes) {
  render("old notes", "plain-text");
  valtrice_sparkle_render_release_notes(nullptr, "<p>x</p>");
  valtrice_sparkle_render_release_notes(view.document(), nullptr);
  EXPECT_EQ(view.plain_text(), "old notes");
  valtrice_sparkle_render_release_notes(view.document(), release_notes_page("", "plain-text").c_str());
  EXPECT_EQ(view.plain_text(), "");
}

TEST_F(NotesView, ADocumentThatWouldReadFilesGetsNoNotes) {
  QTextDocument plain;
  plain.setPlainText("as it was");
  valtrice_sparkle_render_release_notes(&plain, release_notes_page("<img src=\"x.png\">", "html").c_str());
  EXPECT_EQ(plain.toPlainText(), "as it was");
}

TEST_F(NotesView, TheViewKeepsItsInsets) {
  view.set_text_container_inset({22, 20});
  render("# Title", "markdown");
  EXPECT_DOUBLE_EQ(view.document()->rootFrame()->frameFormat().leftMargin(), 22);
  EXPECT_DOUBLE_EQ(view.document()->rootFrame()->frameFormat().topMargin(), 20);
}

// Text Qt lays out slowly, reshaped before it is: long clusters keep their
// first units, long blocks are split where a line may break, the text
// otherwise kept.
TEST(NotesText, LongClustersAndBlocksAreReshaped) {
  update_test::qt_app();
  struct Case {
    const char* what;
    QString text;
    // The text once reshaped, blocks joined by "\n".
    QString reshaped;
  };
  const QString marks = QString(100, QChar(0x0301));
  const QString words = QString("word ").repeated(1000);
  const QString lines = QString("line\u2028").repeated(1000);
  const Case cases[] = {
      {"a stack of marks", "a" + marks + "b", "a" + marks.left(31) + "b"},
      {"a surrogate pair at the cut",
       "a" + QString(16, QChar(0x0301)) + QString::fromUtf8("\xf0\x9d\x85\xa5").repeated(20),
       "a" + QString(16, QChar(0x0301)) + QString::fromUtf8("\xf0\x9d\x85\xa5").repeated(7)},
      {"words", words, words.left(2000) + "\n" + words.mid(2000, 2000) + "\n" + words.mid(4000)},
      {"lines", lines,
       (QString("line\u2028").repeated(399) + "line\n").repeated(2) + QString("line\u2028").repeated(200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTextDocument document;
    QTextCursor(&document).insertText(c.text);
    ASSERT_TRUE(reshape_text(document));
    QStringList blocks;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) blocks << b.text();
    EXPECT_EQ(blocks.join('\n'), c.reshaped);
  }
  // The parts of a split list item read as one item.
  QTextDocument document;
  QTextCursor cursor(&document);
  cursor.createList(QTextListFormat::ListDisc);
  cursor.insertText(words);
  ASSERT_TRUE(reshape_text(document));
  ASSERT_EQ(document.blockCount(), 3);
  EXPECT_NE(document.begin().textList(), nullptr);
  EXPECT_EQ(document.begin().next().textList(), nullptr);
  EXPECT_EQ(document.begin().blockFormat().bottomMargin(), 0);
  EXPECT_EQ(document.begin().next().blockFormat().topMargin(), 0);
}

// The notes' document, imported and reshaped, as a conversion lays it out.
std::unique_ptr<QTextDocument> imported_notes(const std::string& html) {
  auto document = import_release_notes_page(release_notes_page(html, "html"), {.parse = std::nullopt});
  reshape_text(*document);
  return document;
}

std::string numbered_paragraphs(int count) {
  std::string html;
  for (int i = 0; i < count; ++i) html += "<p>Paragraph " + std::to_string(i) + " of notes.</p>";
  return html;
}

// Notes whose layout takes longer than the budget are cut where it ran
// out, ending in an ellipsis, a table going whole; but never within the
// characters notes are written with, which come out whole whatever the
// layout's clock says. A budget of none cuts nothing.
TEST(NotesText, LayoutPastTheBudgetCutsTheNotesPastWhatNotesAreWrittenWith) {
  update_test::qt_app();
  const NotesBudget spent{.layout = std::chrono::milliseconds(0)};
  const std::string short_html = "<h1>Title</h1><p>body</p><table><tr><td>a</td><td>b</td></tr></table>";
  auto short_notes = imported_notes(short_html);
  ASSERT_TRUE(lay_out_within(*short_notes, {}, spent));
  EXPECT_EQ(short_notes->toPlainText(), imported_notes(short_html)->toPlainText());
  EXPECT_FALSE(short_notes->rootFrame()->childFrames().empty());

  const std::string long_html = numbered_paragraphs(400);
  auto all = imported_notes(long_html);
  const QString whole = all->toPlainText();
  ASSERT_GT(whole.size(), 2 * spent.uncut);
  ASSERT_TRUE(lay_out_within(*all, {}, NotesBudget::none()));
  EXPECT_EQ(all->toPlainText(), whole);

  auto cut = imported_notes(long_html);
  ASSERT_TRUE(lay_out_within(*cut, {}, spent));
  const QString kept = cut->toPlainText();
  EXPECT_TRUE(kept.endsWith(u'\u2026')) << kept.right(40).toStdString();
  EXPECT_GE(kept.size(), spent.uncut) << "cut within the first characters";
  EXPECT_LT(kept.size(), spent.uncut + 200) << "cut at the first line past them";
  EXPECT_TRUE(whole.startsWith(kept.chopped(1)));

  auto table = imported_notes(long_html + "<table><tr><td>a</td><td>b</td></tr></table><p>after</p>");
  ASSERT_TRUE(lay_out_within(*table, {}, {.layout = std::chrono::milliseconds(0), .uncut = int(whole.size()) + 1}));
  EXPECT_EQ(table->toPlainText(), whole + "\u2026");
  EXPECT_TRUE(table->rootFrame()->childFrames().empty()) << "the table goes whole";

  // One no longer wanted stops.
  auto unwanted = imported_notes("<p>body</p>");
  EXPECT_FALSE(lay_out_within(*unwanted, {}, NotesBudget::none(), [] { return false; }));
  EXPECT_EQ(release_notes_document("# Notes", "markdown", {}, NotesBudget::none(), [] { return false; }), nullptr);
}

// Each font and script asks Qt to look for the fonts that draw it, which
// takes it through every font the machine has when none does: the notes
// are cut at the first character past the fonts they may ask for, whatever
// the budget, and the fonts past the first few count against it.
TEST(NotesText, NotesAreCutPastTheFontsTheyMayAskFor) {
  update_test::qt_app();
  const std::size_t fonts = TextBounds{}.fonts;
  // Symbols of no script, each of a block of its own: one font asked for
  // each, and one for the Latin letter that starts the notes.
  const auto symbols = [](std::size_t count) {
    QString text = "a";
    for (char32_t c = 0x80; count > 0 && c < 0x20000; ++c) {
      const QChar::Category category = QChar::category(c);
      if (QChar::script(c) != QChar::Script_Common || category < QChar::Punctuation_Connector ||
          category > QChar::Symbol_Other) {
        continue;
      }
      text += QString::fromUcs4(&c, 1);
      --count;
      c |= 127;  // on to the next block
    }
    EXPECT_EQ(count, 0u) << "not as many blocks of symbols";
    return text;
  };
  QTextDocument within;
  QTextCursor(&within).insertText(symbols(fonts - 1));
  ASSERT_TRUE(lay_out_within(within, {}, NotesBudget::none()));
  EXPECT_EQ(within.toPlainText(), symbols(fonts - 1));

  QTextDocument past;
  QTextCursor(&past).insertText(symbols(fonts + 1));
  ASSERT_TRUE(lay_out_within(past, {}, NotesBudget::none()));
  EXPECT_EQ(past.toPlainText(), symbols(fonts - 1) + "\u2026");

  // The first few whatever they cost, those after them within the budget.
  const NotesBudget spent{.layout = std::chrono::milliseconds(0)};
  const std::size_t uncounted = spent.uncounted_fonts;
  QTextDocument uncounted_only;
  QTextCursor(&uncounted_only).insertText(symbols(uncounted - 1));
  ASSERT_TRUE(lay_out_within(uncounted_only, {}, spent));
  EXPECT_EQ(uncounted_only.toPlainText(), symbols(uncounted - 1));
  QTextDocument counted;
  QTextCursor(&counted).insertText(symbols(uncounted + 5));
  ASSERT_TRUE(lay_out_within(counted, {}, spent));
  EXPECT_EQ(counted.toPlainText(), symbols(uncounted - 1) + "\u2026") << "cut at the first one counted";
}

// Watches a folder for any file being opened.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~OpenWatch() { ::close(fd_); }
  // The names opened or read since the last call.
  std::vector<std::string> opened() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        names.emplace_back(event->len ? event->name : "");
        p += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int fd_;
};

TEST_F(NotesView, NotesNamingLocalFilesReadNone) {
  update_test::TempFolder temp;
  QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString((temp / "secret.png").string()));
  update_test::write_file(temp / "style.css", "p { color: red; }");
  const std::string folder = temp.path().string();
  const QString previous = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(folder));
  OpenWatch watch(folder);

  const std::string html = "<link rel=\"stylesheet\" href=\"" + folder +
                           "/style.css\">"
                           "<p><img src=\"file://" +
                           folder +
                           "/secret.png\"><img src=\"secret.png\">"
                           "<img src=\"" +
                           folder +
                           "/secret.png\"></p>"
                           "<p style=\"background-image: url(secret.png)\">text</p>";
  render(html, "html");
  (void)view.document()->documentLayout()->documentSize();
  view.show();
  (void)view.grab();
  render("![x](secret.png)", "markdown");
  (void)view.document()->documentLayout()->documentSize();
  (void)view.grab();
  QDir::setCurrent(previous);

  EXPECT_TRUE(watch.opened().empty());
  const QImage shown = view.document()->resource(QTextDocument::ImageResource, QUrl("secret.png")).value<QImage>();
  EXPECT_EQ(shown.size(), QSize(1, 1));
  // The watch does see a file being opened.
  (void)update_test::read_file(temp / "style.css");
  EXPECT_FALSE(watch.opened().empty());
}

using update_test::HeldConversion;

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// What a renderer showed, in order.
struct Shown {
  std::vector<QString> texts;
  ReleaseNotesRenderer::Show sink() {
    return [this](const QTextDocument& notes) { texts.push_back(notes.toPlainText()); };
  }
};

TEST(NotesRenderer, AConversionOverItsBudgetShowsPlainTextAndItsLateResultIsDropped) {
  update_test::qt_app();
  auto held = std::make_shared<HeldConversion>();
  Shown shown;
  {
    ReleaseNotesRenderer renderer(shown.sink(), nullptr, std::chrono::milliseconds(50), HeldConversion::holding(held));
    renderer.render("**bold** notes", "markdown");
    EXPECT_TRUE(shown.texts.empty()) << "rich notes wait for their conversion";
    ASSERT_TRUE(update_test::run_until([&] { return !shown.texts.empty(); }));
    EXPECT_EQ(shown.texts, std::vector<QString>{"**bold** notes"}) << "the text as it was written";
    EXPECT_FALSE(renderer.converting());
    held->release();
    // The conversion ends and its result is dropped.
    (void)update_test::run_until([&] { return shown.texts.size() > 1; }, std::chrono::milliseconds(500));
    EXPECT_EQ(shown.texts.size(), 1u);
  }
}

TEST(NotesRenderer, ALaterRenderReplacesOneStillConverting) {
  update_test::qt_app();
  auto held = std::make_shared<HeldConversion>();
  Shown shown;
  ReleaseNotesRenderer renderer(shown.sink(), nullptr, std::chrono::seconds(60), HeldConversion::holding(held));
  renderer.render("# First", "markdown");
  ASSERT_TRUE(held->wait_started());
  renderer.render("an error message", "plain-text");
  ASSERT_TRUE(update_test::run_until([&] { return !shown.texts.empty(); }));
  EXPECT_EQ(shown.texts, std::vector<QString>{"an error message"}) << "not held up by the conversion it replaced";
  renderer.render("*Second*", "markdown");
  held->release();
  ASSERT_TRUE(update_test::run_until([&] { return shown.texts.size() == 2; }));
  EXPECT_EQ(shown.texts.back(), "Second") << "only the newest notes are shown";
  (void)update_test::run_until([&] { return shown.texts.size() > 2; }, std::chrono::milliseconds(300));
  EXPECT_EQ(shown.texts.size(), 2u);
}

// The renderer goes (the panel's view with it, as the window does when the
// program quits) while a conversion runs: it waits for nothing, and the
// conversion's late result goes nowhere.
TEST(NotesRenderer, GoingAwayDuringAConversionWaitsForNothing) {
  update_test::qt_app();
  auto held = std::make_shared<HeldConversion>();
  // Lets the conversion go should the renderer wait for it after all, so
  // that a failing test ends.
  std::thread watchdog([held] { held->release_after(std::chrono::seconds(20)); });
  Shown shown;
  auto renderer = std::make_unique<ReleaseNotesRenderer>(shown.sink(), nullptr, std::chrono::seconds(60),
                                                         HeldConversion::holding(held));
  renderer->render("# Notes", "markdown");
  ASSERT_TRUE(held->wait_started());
  renderer.reset();
  EXPECT_FALSE(held->is_released()) << "the renderer waited for its conversion";
  held->release();
  watchdog.join();
  (void)update_test::run_until([&] { return !shown.texts.empty(); }, std::chrono::milliseconds(300));
  EXPECT_TRUE(shown.texts.empty());
}

// A conversion that keeps working, a step at a time, until it is no
// longer wanted.
struct BusyConversion {
  std::atomic<bool> started{false};
  std::atomic<bool> stopped{false};
  ReleaseNotesRenderer::Convert convert() {
    return [this](const std::string&, const std::string&, const NotesLayout&, const StillWanted& wanted) {
      started = true;
      while (wanted()) {
        volatile double x = 0;
        for (int i = 0; i < 100000; ++i) x = x + i;
      }
      stopped = true;
      return std::unique_ptr<QTextDocument>();
    };
  }
};

TEST(NotesRenderer, AConversionNoLongerWantedStops) {
  update_test::qt_app();
  Shown shown;
  {
    BusyConversion busy;
    ReleaseNotesRenderer renderer(shown.sink(), nullptr, std::chrono::minutes(1), busy.convert());
    renderer.render("# Old notes", "markdown");
    ASSERT_TRUE(update_test::run_until([&] { return busy.started.load(); }));
    renderer.render("newer notes", "plain-text");
    EXPECT_TRUE(update_test::run_until([&] { return busy.stopped.load(); })) << "replaced";
    ASSERT_TRUE(update_test::run_until([&] { return !shown.texts.empty(); }));
    EXPECT_EQ(shown.texts, std::vector<QString>{"newer notes"});
  }
  {
    BusyConversion busy;
    auto renderer =
        std::make_unique<ReleaseNotesRenderer>(shown.sink(), nullptr, std::chrono::minutes(1), busy.convert());
    renderer->render("# Notes", "markdown");
    ASSERT_TRUE(update_test::run_until([&] { return busy.started.load(); }));
    renderer.reset();
    EXPECT_TRUE(update_test::run_until([&] { return busy.stopped.load(); })) << "the renderer went";
  }
}

// Processor time of this process's threads but the calling one, from
// /proc.
std::chrono::milliseconds other_threads_cpu() {
  const long ticks = ::sysconf(_SC_CLK_TCK);
  const std::string self = std::to_string(::gettid());
  long long total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == self) continue;
    std::ifstream in(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the name, which ends at the last ')': utime and stime
    // are the 12th and 13th of them.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
      if (i == 12) utime = std::stoll(field);
      if (i == 13) stime = std::stoll(field);
    }
    total += utime + stime;
  }
  return std::chrono::milliseconds(total * 1000 / ticks);
}

// Notes the import once took minutes over, replaced by others as the
// panel gets them: the first conversion does not keep a processor busy.
TEST(NotesRenderer, ReplacedNotesStopUsingTheProcessor) {
  update_test::qt_app();
  app::platform::TextView view({0, 0, 680, 248});
  std::string rules;
  for (int i = 0; i < 100; ++i) rules += "a { color: #12345" + std::to_string(i % 10) + "; }\n";
  const auto before = other_threads_cpu();
  app::desktop::render_release_notes(&view, "<style>" + rules + "</style>" + repeated("<a>x", 1995), "text/html");
  // Replaced once under way: a tenth of a second spent, or shown.
  ASSERT_TRUE(update_test::run_until(
      [&] { return other_threads_cpu() - before >= std::chrono::milliseconds(100) || !view.plain_text().isEmpty(); }));
  app::desktop::render_release_notes(&view, "replaced", "plain-text");
  ASSERT_TRUE(update_test::run_until([&] { return view.plain_text() == "replaced"; }));
  // Idle once no other thread has used more than a tenth of a processor
  // over half a second.
  const bool idle = update_test::run_until(
      [&] {
        const auto before = other_threads_cpu();
        (void)update_test::run_until([] { return false; }, std::chrono::milliseconds(500));
        return other_threads_cpu() - before < std::chrono::milliseconds(50);
      },
      std::chrono::seconds(30));
  EXPECT_TRUE(idle) << "a replaced conversion still runs";
}

// The conversion as the panel runs it, but for its budgets.
std::unique_ptr<QTextDocument> without_budgets(const std::string& text, const std::string& format,
                                               const NotesLayout& layout, const StillWanted& wanted) {
  return release_notes_document(text, format, layout, NotesBudget::none(), wanted);
}

// Notes whose import took seconds to minutes (it honoured their style
// sheet, its cost growing with the rules times the cube of the nesting)
// show as written, each heading a block of its own (what they cost now,
// bench/notes measures).
TEST(NotesRenderer, NotesTheImportTookMinutesOverShowAsWritten) {
  update_test::qt_app();
  std::string rules;
  for (int i = 0; i < 10; ++i) rules += "a, h2 { margin-left: " + std::to_string(i) + "px; }\n";
  struct Case {
    const char* what;
    std::string notes;
    QString shown;
  };
  const Case cases[] = {
      {"a style sheet over 1,995 nested links",
       "<style>" + rules + "</style>" + repeated("<a href=\"https://a.example\">x", 1995), QString(1995, 'x')},
      {"a style sheet over 1,400 nested headings", "<style>" + rules + "</style>" + repeated("<h2>x", 1400),
       QString("x\n").repeated(1399) + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QTextDocument> shown;
    ReleaseNotesRenderer renderer([&](const QTextDocument& notes) { shown.reset(notes.clone()); }, nullptr,
                                  std::chrono::minutes(10), without_budgets);
    renderer.render(c.notes, "text/html");
    ASSERT_TRUE(update_test::run_until([&] { return shown != nullptr; }, std::chrono::minutes(2)));
    EXPECT_TRUE(shown->toPlainText() == c.shown) << shown->toPlainText().left(80).toStdString();
  }
}

// The kinds of notes that held the window (the import, the layout) or kept
// the program from ending, and what they show now, as the panel converts
// them, within its budgets: nothing the view is given is past the bounds of
// what Qt lays out quickly, however the notes spell it, whether they come
// out as written, as plain text or cut. What each costs is measured by
// bench/notes; the notes' fuzz target checks the bounds.
TEST(NotesRenderer, NotesThatHeldTheWindowAreShownBounded) {
  update_test::qt_app();
  const std::string hebrew = "\xd7\x90";
  const std::string flag = "\xf0\x9f\x87\xba\xf0\x9f\x87\xb8";
  const std::string acute = "\xcc\x81";
  std::string mixed_markdown;
  while (mixed_markdown.size() < 60'000) mixed_markdown += "word " + hebrew + hebrew + " " + flag + " ";
  std::string plain_lines;
  while (plain_lines.size() < 2 * kMaxPlainNotesBytes) plain_lines += "a line of plain " + hebrew + " notes\n";
  const std::string nested = repeated("<table><tr><td>", 20);
  std::string attributes = "<p";
  for (int i = 0; i < 30'000; ++i) attributes += " a" + std::to_string(i);
  attributes += ">x";
  struct Case {
    const char* what;
    const char* format;
    std::string notes;
  };
  const Case cases[] = {
      {"a style sheet over 1,995 nested links", "html",
       "<style>a { color: #123456; }</style>" + repeated("<a href=\"https://a.example\">x", 1995)},
      {"1,000 nested headings", "html", repeated("<h2>x", 1000)},
      {"999 nested lists", "html", repeated("<ul><li>x", 999)},
      {"1,998 floated images", "html", repeated("<img src=\"x.png\" style=\"float: left\">", 1998)},
      {"Latin and Hebrew alternating in one paragraph", "html", "<p>" + repeated("a" + hebrew, 16'000) + "</p>"},
      {"flag sequences", "html", "<p>" + repeated(flag, 8000) + "</p>"},
      {"a stack of 32,000 combining marks", "html", "<p>a" + repeated(acute, 32'000) + "</p>"},
      {"Markdown of both directions", "markdown", mixed_markdown},
      {"plain text of 30 KB in one paragraph", "plain-text", plain_lines},
      {"a declaration before nested tables", "html", "<!x '>" + nested},
      {"a blank after the angle bracket", "html", repeated("< table><tr><td>", 14)},
      {"an apostrophe in an unquoted value", "html", "<p x=a'>" + repeated("<table><tr><td>", 600) + "<p y='>"},
      {"a header of 127 cells padded over 32,000 short lines", "markdown",
       "|" + repeated("a|", 127) + "\n|" + repeated("-|", 127) + "\n" + repeated("x\n", 32000)},
      {"801 table cells", "html", "<table>" + repeated("<tr><td>a</td></tr>", 801) + "</table>"},
      {"1600 list items", "html", "<ul>" + repeated("<li>a", 1600)},
      {"a tag of 30,000 attributes", "html", attributes},
  };
  const TextBounds text;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QTextDocument> shown;
    ReleaseNotesRenderer renderer([&](const QTextDocument& notes) { shown.reset(notes.clone()); }, nullptr,
                                  std::chrono::minutes(10));
    renderer.render(c.notes, c.format);
    ASSERT_TRUE(update_test::run_until([&] { return shown != nullptr; }, std::chrono::minutes(2)));
    EXPECT_TRUE(within(measure_document(*shown)));
    std::size_t longest_block = 0;
    std::size_t longest_cluster = 0;
    int deepest_list = 0;
    int images = 0;
    int styled = 0;
    for (QTextBlock block = shown->begin(); block.isValid(); block = block.next()) {
      longest_block = std::max(longest_block, std::size_t(block.length() - 1));
      QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, block.text());
      for (qsizetype at = 0, next = clusters.toNextBoundary(); next != -1;
           at = next, next = clusters.toNextBoundary()) {
        longest_cluster = std::max(longest_cluster, std::size_t(next - at));
      }
      if (const QTextList* list = block.textList()) deepest_list = std::max(deepest_list, list->format().indent());
      for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        images += it.fragment().charFormat().isImageFormat();
        styled += it.fragment().charFormat().foreground().color() == QColor(0x12, 0x34, 0x56);
      }
    }
    EXPECT_LE(longest_block, text.block_characters);
    EXPECT_LE(longest_cluster, text.cluster_units);
    EXPECT_LE(deepest_list, 6) << "lists nested deeper than the sanitizer keeps";
    EXPECT_EQ(images, 0);
    EXPECT_EQ(styled, 0) << "the notes' own style";
    app::platform::TextView view({0, 0, 680, 248});
    view.set_text_container_inset({22, 20});
    view.set_html(QString());
    show_release_notes_document(view.document(), *shown);
    EXPECT_GT(view.document()->size().height(), 0);
    (void)view.grab();
  }
}

// Notes as authors write them, of several scripts, of CJK, of emoji, or
// plain and short, come out whole as the panel converts them, within its
// budgets, each time on a thread that has loaded no font yet (the first
// one, in a program that has drawn no text yet either), as they do
// without any budget. The fonts a thread loads (from milliseconds to
// seconds, as the machine has fonts) are not held against the notes.
TEST(NotesRenderer, NotesAsAuthorsWriteThemComeOutWhole) {
  update_test::qt_app();
  struct Case {
    const char* what;
    const char* format;
    std::string notes;
  };
  const Case cases[] = {
      {"plain and short", "plain-text", "Channels join faster.\nFewer disconnects.\nA new settings page.\nFixes."},
      {"several scripts", "markdown",
       "## What's new \xd7\x9e\xd7\x94 \xd7\x97\xd7\x93\xd7\xa9\n\n"
       "- \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d: faster joins\n"
       "- \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7: **fewer** disconnects\n"
       "- Regions \xf0\x9f\x87\xba\xf0\x9f\x87\xb8 \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa "
       "\xf0\x9f\x87\xb0\xf0\x9f\x87\xb7\n"},
      {"CJK", "markdown", "## 新功能\n\n- 频道加入更快。\n- チャンネルが速く開きます。\n- 채널 목록이 빨라졌습니다.\n"},
      {"emoji", "markdown",
       "\xf0\x9f\x8e\x89 **Faster joins** \xf0\x9f\x9a\x80\n\n- \xf0\x9f\x91\x8d fixes \xe2\x9c\x85\n"
       "- \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 friends\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString whole = release_notes_document(c.notes, c.format, {}, NotesBudget::none())->toPlainText();
    ASSERT_FALSE(whole.contains(u'\u2026'));
    for (int run = 0; run < 20; ++run) {
      std::unique_ptr<QTextDocument> shown;
      ReleaseNotesRenderer renderer([&](const QTextDocument& notes) { shown.reset(notes.clone()); }, nullptr,
                                    std::chrono::minutes(10));
      renderer.render(c.notes, c.format);
      ASSERT_TRUE(update_test::run_until([&] { return shown != nullptr; }, std::chrono::minutes(2)));
      EXPECT_EQ(shown->toPlainText(), whole) << "run " << run;
      // The next conversion starts on a thread of its own.
      ReleaseNotesRenderer::wait_for_conversions();
    }
  }
}

}  // namespace
}  // namespace update_bridge
