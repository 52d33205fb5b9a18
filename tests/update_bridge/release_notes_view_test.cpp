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
#include <QTextList>

#include <memory>
#include <thread>
#include <string>
#include <vector>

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
  // As the update panel does: the view's rich document, then the page.
  void render(std::string_view text, std::string_view format) {
    view.set_html(QString());
    valtrice_sparkle_render_release_notes(view.document(), release_notes_page(text, format).c_str());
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

TEST_F(NotesView, NullArgumentsChangeNothingAndEmptyNotesClearTheOldOnes) {
  render("old notes", "plain-text");
  valtrice_sparkle_render_release_notes(nullptr, "<p>x</p>");
  valtrice_sparkle_render_release_notes(view.document(), nullptr);
  EXPECT_EQ(view.plain_text(), "old notes");
  render("", "plain-text");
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
  EXPECT_EQ(shown.texts, std::vector<QString>{"an error message"}) << "plain text shows at once";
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

// Notes that froze the window in Qt's layout (tables in tables, however the
// page spells them) or held the Markdown renderer (a table whose every row
// is padded to a wide header), and ordinary ones within the bounds, as the
// panel gets them: converted off the window, then handed to the view and
// laid out. The first arrive as plain text, the others as written.
TEST(NotesRenderer, NotesPastTheBoundsShowAsPlainTextHoweverTheyAreSpelled) {
  update_test::qt_app();
  const std::string nested = repeated("<table><tr><td>", 20);
  struct Case {
    const char* what;
    const char* format;
    std::string notes;
    bool rich;
  };
  const Case cases[] = {
      {"a declaration before nested tables", "html", "<!x '>" + nested, false},
      {"a blank after the angle bracket", "html", repeated("< table><tr><td>", 14), false},
      {"a quoted tag name", "html", repeated("<'table'><tr><td>", 14), false},
      {"a character reference in the tag name", "html", repeated("<&#116;able><tr><td>", 14), false},
      {"an apostrophe in an unquoted value", "html", "<p x=a'>" + repeated("<table><tr><td>", 3000) + "<p y='>", false},
      {"a header of 127 cells padded over 32,000 short lines", "markdown",
       "|" + repeated("a|", 127) + "\n|" + repeated("-|", 127) + "\n" + repeated("x\n", 32000), false},
      {"two tables, one inside the other", "html", "<table><tr><td><table><tr><td>x</table></table>", false},
      {"a table inside a table, a NUL in its tag", "html",
       std::string("<table><tr><td><tab\0le><tr><td>x</table></table>", 48), false},
      {"801 table cells", "html", "<table>" + repeated("<tr><td>a</td></tr>", 801) + "</table>", false},
      {"1600 list items", "html", "<ul>" + repeated("<li>a", 1600), false},
      {"two tables side by side", "html", "<table><tr><td>a<td>b</table><table><tr><td>c</table>", true},
      {"a Markdown table of 20 rows", "markdown", "|a|b|\n|-|-|\n" + repeated("|x|y|\n", 20), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QTextDocument> shown;
    // A budget that never runs out: the conversion decides.
    ReleaseNotesRenderer renderer([&](const QTextDocument& notes) { shown.reset(notes.clone()); }, nullptr,
                                  std::chrono::minutes(10));
    renderer.render(c.notes, c.format);
    ASSERT_TRUE(update_test::run_until([&] { return shown != nullptr; }, std::chrono::minutes(2)));
    const auto plain = import_release_notes_page(QString::fromStdString(plain_release_notes_page(c.notes)));
    const bool as_plain = shown->toPlainText() == plain->toPlainText();
    EXPECT_EQ(as_plain, !c.rich);
    // What froze the window is never laid out here.
    if (!as_plain && !c.rich) continue;
    EXPECT_TRUE(within(measure_document(*shown)));
    app::platform::TextView view({0, 0, 680, 248});
    view.set_html(QString());
    show_release_notes_document(view.document(), *shown);
    EXPECT_GT(view.document()->size().height(), 0);
    (void)view.grab();
  }
}

}  // namespace
}  // namespace update_bridge
