// The fonts release notes are drawn in, chosen where they are converted:
// every character drawn on the window's thread in a font that has it,
// within the bounds counted; and notes as authors write them shown whole,
// through the panel's own path, on a machine kept busy.

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontInfo>
#include <QGlyphRun>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/desktop/update/update_ui.hpp"
#include "app/platform/text_view.hpp"
#include "document_walk.hpp"
#include "font_calls.hpp"
#include "machine_load.hpp"
#include "ordinary_notes.hpp"
#include "qt_app.hpp"
#include "update_bridge/notes/page.hpp"
#include "update_bridge/notes/fonts.hpp"
#include "update_bridge/notes/document.hpp"
#include "update_bridge/notes/markdown.hpp"

namespace update_bridge {
namespace {

using update_test::colour_families;

// The tests draw in the fonts FONTCONFIG_FILE names, which Qt reads once,
// as it starts: a test of the machine's own fonts runs again in a process
// of its own without it, marked by this variable, so that the tests after
// it in the same process keep the tests' fonts.
constexpr const char* kMachineFontsProcess = "VALTRICE_NOTES_MACHINE_FONTS";

bool in_machine_fonts_process() { return std::getenv(kMachineFontsProcess) != nullptr; }

// Runs the test this one is, in a process of its own with the machine's
// fonts, and says whether it passed there (its output shown when not).
void expect_passes_with_the_machines_fonts() {
  update_test::qt_app();
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("FONTCONFIG_FILE"));
  environment.insert(QString::fromUtf8(kMachineFontsProcess), QStringLiteral("1"));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
  ASSERT_TRUE(child.waitForFinished(120'000)) << "the test still ran after two minutes";
  const QByteArray output = child.readAll();
  if (output.contains("[  SKIPPED ] 1 test")) GTEST_SKIP() << output.toStdString();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// True when none of the machine's fonts (the application's included) has
// every character of `cluster` but those no font needs to draw (joiners,
// variation selectors), as fontconfig lists them: one that does draws the
// cluster whole, as it is to be drawn. Main thread.
bool no_font_has(const QString& cluster) {
  static std::unordered_map<QString, bool> known;
  if (const auto found = known.find(cluster); found != known.end()) return found->second;
  std::vector<char32_t> drawn;
  for (const char32_t c : cluster.toUcs4()) {
    if (QChar::category(c) != QChar::Other_Format && QChar::category(c) != QChar::Mark_NonSpacing) drawn.push_back(c);
  }
  bool none = true;
  for (const FcSetName set : {FcSetSystem, FcSetApplication}) {
    const FcFontSet* fonts = FcConfigGetFonts(nullptr, set);
    for (int i = 0; none && fonts != nullptr && i < fonts->nfont; ++i) {
      FcCharSet* characters = nullptr;
      if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &characters) == FcResultMatch &&
          std::all_of(drawn.begin(), drawn.end(), [&](char32_t c) { return FcCharSetHasChar(characters, c); })) {
        none = false;
      }
    }
  }
  return known.emplace(cluster, none).first->second;
}

// The stretches of `shown` laid out in their fonts on the calling thread
// (the window's) as it draws them: each in the one font it was given, no
// fallback, with the empty box of a font that lacks a character only for
// the characters of clusters no font here has whole, and each cluster in
// one font. Returns the families drawn in.
std::set<QString> expect_drawn_in_fonts_that_have_them(const QTextDocument& shown) {
  std::set<QString> families;
  int stretches = 0;
  std::vector<std::string> boxed;
  for (QTextBlock block = shown.begin(); block.isValid(); block = block.next()) {
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QFont font = fragment.charFormat().font();
      EXPECT_TRUE(font.styleStrategy() & QFont::NoFontMerging) << fragment.text().toStdString();
      if (font.families().size() != 1) {
        ADD_FAILURE() << "drawn in " << font.families().join(u',').toStdString();
        continue;
      }
      families.insert(font.families().front());
      ++stretches;
      int boxes = 0;
      QTextLayout layout(fragment.text(), font);
      layout.beginLayout();
      (void)layout.createLine();
      layout.endLayout();
      for (const QGlyphRun& run : layout.glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes()) boxes += glyph == 0;
      }
      int allowed = 0;
      QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, fragment.text());
      for (qsizetype at = 0, next = clusters.toNextBoundary(); next != -1;
           at = next, next = clusters.toNextBoundary()) {
        const QString cluster = fragment.text().mid(at, next - at);
        if (no_font_has(cluster)) allowed += int(cluster.toUcs4().size());
      }
      if (boxes > allowed)
        boxed.push_back("in " + font.families().front().toStdString() + ": " + fragment.text().left(40).toStdString());
    }
    // A character as the reader sees it (an emoji sequence, a conjunct)
    // in one font.
    const QString text = block.text();
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0, next = clusters.toNextBoundary(); next != -1; at = next, next = clusters.toNextBoundary()) {
      std::set<QString> drawn_in;
      for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int start = fragment.position() - block.position();
        if (start < next && start + fragment.length() > at) drawn_in.insert(fragment.charFormat().font().family());
      }
      EXPECT_EQ(drawn_in.size(), 1u) << "a cluster split between fonts: " << text.mid(at, next - at).toStdString();
    }
  }
  if (!boxed.empty()) {
    ADD_FAILURE() << boxed.size() << " of " << stretches
                  << " stretches show boxes where the machine has a font; the first: " << boxed.front();
  }
  return families;
}

// Notes shown through the panel's own path (converted on its renderer's
// thread, handed to its view): every character drawn, on the window's
// thread, in the one font it was given, which has it, in the style it is
// written in (italic where it is emphasised), a cluster in one font. Run
// once with the tests' fonts and once with the machine's, Debian's Noto
// fonts among them.
void expect_every_character_in_a_font_that_has_it() {
  struct Case {
    const char* what;
    std::string markdown;
    bool italic = false;
  };
  const std::string persian = "پیوستن به کانال سریع‌تر شد.";
  const std::string urdu = "چینل میں شامل ہونا اب تیز ہے۔";
  const std::string arabic = "أصبح الانضمام إلى القناة أسرع.";
  const std::string hebrew = "ההצטרפות לערוץ מהירה יותר.";
  const std::string devanagari = "चैनल में शामिल होना अब तेज़ है।";
  const std::string thai = "การเข้าร่วมช่องเร็วขึ้น";
  const Case cases[] = {
      {"italic Arabic", "*" + arabic + "*", true},
      {"bold italic Arabic", "***" + arabic + "***", true},
      {"italic Persian", "*" + persian + "*", true},
      {"bold italic Persian", "***" + persian + "***", true},
      {"italic Urdu", "*" + urdu + "*", true},
      {"bold italic Urdu", "***" + urdu + "***", true},
      {"italic Hebrew", "*" + hebrew + "*", true},
      {"bold italic Hebrew", "***" + hebrew + "***", true},
      {"italic Devanagari", "*" + devanagari + "*", true},
      {"bold italic Devanagari", "***" + devanagari + "***", true},
      {"italic Thai", "*" + thai + "*", true},
      {"bold italic Thai", "***" + thai + "***", true},
      // Heart on fire, a family, a rainbow flag, a technologist of a skin
      // tone, people holding hands: sequences joined by U+200D.
      {"emoji joined into one",
       "Fixed \xe2\x9d\xa4\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x94\xa5 "
       "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 "
       "\xf0\x9f\x8f\xb3\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x8c\x88 "
       "**\xf0\x9f\x91\xa9\xf0\x9f\x8f\xbd\xe2\x80\x8d\xf0\x9f\x92\xbb "
       "\xf0\x9f\xa7\x91\xe2\x80\x8d\xf0\x9f\xa4\x9d\xe2\x80\x8d\xf0\x9f\xa7\x91**"},
      {"16 languages with headings, bold and emphasis", update_test::notes_in_languages(16)},
      {"18 languages with headings, bold and emphasis", update_test::notes_in_languages(18)},
      {"18 languages, plain", update_test::notes_in_languages(18, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::platform::TextView view({0, 0, 680, 248});
    view.set_text_container_inset({22, 20});
    app::desktop::render_release_notes(&view, c.markdown, "markdown");
    ASSERT_TRUE(update_test::run_until([&] { return view.document()->characterCount() > 1; }, std::chrono::minutes(1)));
    (void)expect_drawn_in_fonts_that_have_them(*view.document());
    // Blanks between emoji in the notes' font: a colour font's are as wide
    // as its pictures.
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
      for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (colour_families().contains(fragment.charFormat().font().families().value(0))) {
          EXPECT_FALSE(fragment.text().contains(u' ')) << "a blank in " << fragment.text().toStdString();
        }
      }
    }
    if (!c.italic) continue;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
      for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        EXPECT_TRUE(it.fragment().charFormat().font().italic()) << it.fragment().text().toStdString();
      }
    }
  }
}

TEST(NotesFonts, EveryCharacterIsDrawnInAFontThatHasItWithTheTestsFonts) {
  update_test::qt_app();
  expect_every_character_in_a_font_that_has_it();
}

// The machine's own fonts, as a desktop has them, rather than the tests'
// (FONTCONFIG_FILE, read as Qt starts in this process of its own): Debian's
// Noto fonts among a few hundred, faces of DejaVu Sans before any of them.
TEST(NotesFonts, EveryCharacterIsDrawnInAFontThatHasItWithDebiansNotoFonts) {
  if (!in_machine_fonts_process()) return expect_passes_with_the_machines_fonts();
  update_test::qt_app();
  if (!update_test::with_fallback_fonts()) GTEST_SKIP() << "Debian's Noto fonts are missing";
  expect_every_character_in_a_font_that_has_it();
}

// Code, inline or in a block, and keys are drawn in a face of fixed pitch,
// as the page's style asks ("Menlo, monospace"), on a machine without the
// first: the face chosen, asked what it is.
void expect_code_in_a_fixed_pitch_face() {
  app::platform::TextView view({0, 0, 680, 248});
  view.set_text_container_inset({22, 20});
  app::desktop::render_release_notes(
      &view, "Call `join()` now.\n\n```\nlet a = 1;\nlet bb = 22;\n```\n\nPress <kbd>F1</kbd>.\n", "markdown");
  ASSERT_TRUE(update_test::run_until([&] { return view.document()->characterCount() > 1; }, std::chrono::minutes(1)));
  std::set<QString> code = {"join()", "let a = 1;", "let bb = 22;", "F1"};
  for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QString text = it.fragment().text();
      const QFontInfo face(it.fragment().charFormat().font());
      if (code.erase(text) > 0) {
        EXPECT_TRUE(face.fixedPitch()) << text.toStdString() << " in " << face.family().toStdString();
      } else if (text.contains(u"Call")) {
        EXPECT_FALSE(face.fixedPitch()) << "the text around it in " << face.family().toStdString();
      }
    }
  }
  EXPECT_TRUE(code.empty()) << code.size() << " pieces of code not found as text of their own";
}

TEST(NotesFonts, CodeIsDrawnInAFaceOfFixedPitchWithTheTestsFonts) {
  update_test::qt_app();
  expect_code_in_a_fixed_pitch_face();
}

TEST(NotesFonts, CodeIsDrawnInAFaceOfFixedPitchWithTheMachinesFonts) {
  if (!in_machine_fonts_process()) return expect_passes_with_the_machines_fonts();
  update_test::qt_app();
  expect_code_in_a_fixed_pitch_face();
}

// Past the bounds, characters keep their place and their own font: the
// same notes give the same fonts, and the text never changes.
TEST(NotesFonts, CharactersPastTheBoundsKeepTheirOwnFont) {
  update_test::qt_app();
  if (!update_test::with_fallback_fonts()) GTEST_SKIP() << "Debian's Noto fonts are missing";
  QString letters;
  for (const update_test::Language& language : update_test::languages()) letters += QString::fromUtf8(language.change);
  const auto chosen = [&](const QString& text, const FontBounds& bounds) {
    QTextDocument document;
    document.setPlainText(text);
    ChosenFonts fonts;
    EXPECT_TRUE(choose_fonts(document, bounds, &fonts));
    EXPECT_EQ(document.toPlainText(), text);
    std::set<QString> families;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
      for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        families.insert(it.fragment().charFormat().font().families().value(0));
      }
    }
    return std::pair(fonts, families.size());
  };
  const auto [all, all_families] = chosen(letters, {});
  ASSERT_GE(all.fallback_families, 6u);
  EXPECT_EQ(all_families, all.fallback_families + 1) << "the notes' own and those chosen";
  const auto [few, few_families] = chosen(letters, {.fallback_families = 3});
  EXPECT_EQ(few.fallback_families, 3u);
  EXPECT_EQ(few_families, 4u);
  EXPECT_GT(few.left_to_own_font, all.left_to_own_font);
  const auto [faces, face_families] = chosen(letters, {.faces = 3});
  EXPECT_EQ(faces.faces, 3u);
  EXPECT_EQ(face_families, 3u) << "the notes' own face and two more";
  // Each stretch in a font not its own is a change; a word of such a
  // script goes on in its font across the blanks between words.
  const QString ethiopic = QString::fromUtf8("\xe1\x88\xb0\xe1\x88\x8b\xe1\x88\x9d");
  const auto [words, word_families] = chosen((ethiopic + " ").repeated(5), {});
  EXPECT_EQ(words.changes, 1u);
  EXPECT_EQ(word_families, 1u) << "the blanks in the words' font too";
  const auto [alternating, alternating_families] = chosen(QString("a" + ethiopic.left(1)).repeated(50), {});
  EXPECT_EQ(alternating.changes, 50u);
  EXPECT_EQ(alternating.left_to_own_font, 0u);
  // The same notes, the same fonts.
  EXPECT_EQ(chosen(letters, {}).first.faces, all.faces);
  EXPECT_EQ(chosen(letters, {}).first.left_to_own_font, all.left_to_own_font);
}

// What the layout pays for is counted in the fonts chosen, each bound ending
// the choice at the cluster that passes it, where the notes are to end: a
// grapheme cluster drawn from a colour font counts one, whatever goes with
// its picture (a letter or a blank and a skin tone, a joiner that joins
// nothing and a rocket, a flag, a joined family); a stretch drawn in a
// font not its own is a change of font. Drawn in the text's own font, a
// check mark counts nothing.
TEST(NotesFonts, ColourClustersAndChangesOfFontAreCountedAndEndTheChoiceAtTheirBounds) {
  update_test::qt_app();
  if (!update_test::with_fallback_fonts()) GTEST_SKIP() << "Debian's Noto fonts are missing";
  const QString skin_tone = QString::fromUtf8("\xf0\x9f\x8f\xbb");
  const QString rocket = QString::fromUtf8("\xf0\x9f\x9a\x80");
  struct Case {
    const char* what;
    // Repeated five times.
    QString piece;
    FontBounds bounds;
    std::size_t colour;
    std::size_t changes;
    // Where the choice ends, in UTF-16 units, none when it does not.
    std::optional<int> end;
  };
  const Case cases[] = {
      {"a letter and a skin tone", "a" + skin_tone, {.colour_clusters = 3}, 3, 3, 9},
      {"a blank and a skin tone", " " + skin_tone, {.colour_clusters = 3}, 3, 1, 9},
      {"a joiner that joins nothing, then a rocket",
       QString::fromUtf8("x\xe2\x80\x8d") + rocket,
       {.colour_clusters = 2},
       2,
       2,
       10},
      {"a flag", QString::fromUtf8("\xf0\x9f\x87\xba\xf0\x9f\x87\xb8"), {.colour_clusters = 4}, 4, 1, 16},
      {"a joined family",
       QString::fromUtf8("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"),
       {.colour_clusters = 5},
       5,
       1,
       std::nullopt},
      {"a symbol only a fallback font has", QString::fromUtf8("a\xe2\xae\x80"), {.changes = 2}, 0, 2, 5},
      {"a check mark the own font has", QString::fromUtf8("a\xe2\x9c\x93"), {.changes = 0}, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans")));
    document.setPlainText(c.piece.repeated(5));
    ChosenFonts fonts;
    ASSERT_TRUE(choose_fonts(document, c.bounds, &fonts));
    EXPECT_EQ(fonts.colour_clusters, c.colour);
    EXPECT_EQ(fonts.changes, c.changes);
    EXPECT_EQ(fonts.end, c.end);
    EXPECT_EQ(document.toPlainText(), c.piece.repeated(5)) << "the text is the same";
  }
  // In a table's cell, which Qt lays out three times, each change of font
  // counts three.
  QTextDocument table;
  table.setDefaultFont(QFont(QStringLiteral("DejaVu Sans")));
  table.setHtml("<table><tr><td>" + QString::fromUtf8("a\xe2\xae\x80").repeated(5) + "</td></tr></table>");
  ChosenFonts fonts;
  ASSERT_TRUE(choose_fonts(table, {.changes = 5}, &fonts));
  EXPECT_EQ(fonts.changes, 3u);
  EXPECT_EQ(fonts.end, table.begin().next().position() + 3) << "before the second symbol";
}

// A character no font has is looked for among the machine's fonts once, not
// each time it is written.
TEST(NotesFonts, ACharacterNoFontHasIsLookedForOnce) {
  update_test::qt_app();
  update_test::with_fallback_fonts();
  const auto lookups = [](int times) {
    QTextDocument document;
    document.setPlainText(QString::fromUtf8("\xcd\xb8").repeated(times));
    const update_test::FontCalls calls;
    ChosenFonts fonts;
    EXPECT_TRUE(choose_fonts(document, {}, &fonts));
    EXPECT_EQ(fonts.left_to_own_font, std::size_t(times));
    return calls.charset_lookups;
  };
  const std::size_t once = lookups(1);
  EXPECT_GT(once, 0u) << "the machine's fonts were not looked in";
  EXPECT_EQ(lookups(1000), once);
}

// Text without its blanks and line breaks, which the view's blocks and
// Qt's import of preformatted text set apart differently.
QString squeezed(QString text) {
  text.removeIf([](QChar c) { return c.isSpace() || c == QChar::ParagraphSeparator || c == QChar::LineSeparator; });
  return text;
}

// Notes as authors write them, in three to thirteen languages, a long
// multilingual changelog, a changelog with code, emoji, and notes as large
// as a document may hold of Japanese with Latin words, Chinese or Korean
// and English, Hindi or Arabic with English names, emoji, and many short
// changes (past the counts the layout was bounded by before), come out
// whole as the panel shows them (converted on its renderer's thread,
// handed over to its view), ten times each, beside processes keeping the
// processors this test runs on busy: every character of the text in the
// view, none cut, no ellipsis, not shown as their source, and each drawn
// in a font that has it where the machine has one. What the view holds is
// read against Qt's own import of the notes' HTML, unbounded.
TEST(NotesFonts, NotesAsAuthorsWriteThemAreShownWholeEveryTimeOnABusyMachine) {
  update_test::qt_app();
  update_test::with_fallback_fonts();
  const update_test::BusyCores busy;
  ASSERT_GE(busy.count(), 1);
  for (const update_test::OrdinaryNotes& notes : update_test::ordinary_notes()) {
    SCOPED_TRACE(notes.name);
    QTextDocument reference;
    reference.setHtml(QString::fromStdString(notes.format == "html" ? notes.text : markdown_html(notes.text).html));
    const QString whole = squeezed(reference.toPlainText());
    ASSERT_FALSE(whole.isEmpty());
    for (int run = 0; run < 10; ++run) {
      app::platform::TextView view({0, 0, 680, 248});
      view.set_text_container_inset({22, 20});
      app::desktop::render_release_notes(&view, notes.text, notes.format);
      ASSERT_TRUE(
          update_test::run_until([&] { return view.document()->characterCount() > 1; }, std::chrono::minutes(1)));
      const QString shown = squeezed(view.plain_text());
      EXPECT_TRUE(shown == whole) << "run " << run << ": " << shown.size() << " of " << whole.size()
                                  << " characters, ending " << shown.right(60).toStdString();
      EXPECT_FALSE(shown.endsWith(u'\u2026')) << "run " << run;
      if (run == 0) (void)expect_drawn_in_fonts_that_have_them(*view.document());
    }
  }
}

}  // namespace
}  // namespace update_bridge
