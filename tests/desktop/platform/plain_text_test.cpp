// Text from outside as the window layer draws it: characters that would
// act show instead, each text keeps its direction to itself, and a tooltip
// is never read as markup however it is set.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "app/platform/label.hpp"
#include "app/platform/plain_text.hpp"
#include "app/platform/text_view.hpp"
#include "tall_marks_font.hpp"
#include "test_app.hpp"

namespace {

using namespace app::platform;
using namespace std::string_literals;

TEST(PlainText, CharactersThatWouldActShowInstead) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"plain text", u"plain text"},
      {u"a\nb\rc", u"a\u240Ab\u240Dc"},
      {u"tab\there", u"tab here"},
      {u"nul\0bel\adel\x7F"s, u"nul\u2400bel\u2407del\u2421"},
      {u"next\u0085line", u"next\uFFFDline"},
      {u"line\u2028para\u2029", u"line\u2424para\u2424"},
      {u"\u202Eexe.live", u"\uFFFDexe.live"},
      {u"\u2066\u2067\u2068\u2069\u202A\u202B\u202C\u202D", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {u"\u05E9\u05DC\u05D5\u05DD \U0001F600 \u200F", u"\u05E9\u05DC\u05D5\u05DD \U0001F600 \u200F"},
  };
  for (const auto& [in, out] : cases) {
    const QString text = QString::fromStdU16String(in);
    EXPECT_EQ(visible_controls(text), QString::fromStdU16String(out)) << text.toStdString();
    EXPECT_EQ(shown_plain_text(text),
              QChar(kFirstStrongIsolate) + QString::fromStdU16String(out) + QChar(kPopDirectionalIsolate));
  }
  EXPECT_EQ(shown_plain_text(QString()), QString());
}

TEST(PlainText, TooltipsAreTextHoweverTheyAreSet) {
  desktop_test::app();
  View view({0, 0, 10, 10});
  view.set_tool_tip(QStringLiteral("Crew & co"));
  EXPECT_EQ(view.toolTip(), "Crew & co") << "plain text goes to Qt as it is";
  view.set_tool_tip(QStringLiteral("<b>Crew</b>\n<img src=\"file:///dev/zero\">"));
  EXPECT_EQ(view.tool_tip(), "<b>Crew</b>\n<img src=\"file:///dev/zero\">");
  QTextDocument shown;
  shown.setHtml(view.toolTip());
  EXPECT_EQ(shown.toPlainText(), "<b>Crew</b>\u240A<img src=\"file:///dev/zero\">");
  // Set on the widget directly, as Qt code would.
  view.setToolTip(QStringLiteral("<i>Eve</i>"));
  EXPECT_EQ(view.tool_tip(), "<i>Eve</i>");
  shown.setHtml(view.toolTip());
  EXPECT_EQ(shown.toPlainText(), "<i>Eve</i>");
}

TEST(PlainText, LabelsAndRunsStayOnTheirLine) {
  desktop_test::app();
  Label label(QStringLiteral("Ann\n[1:00 PM] Bob: fake"), {0, 0, 400, 20});
  EXPECT_EQ(label.text(), "Ann\n[1:00 PM] Bob: fake");
  EXPECT_EQ(label.shown_text(), "\u2068Ann\u240A[1:00 PM] Bob: fake\u2069");
  label.set_truncates_tail(true);
  label.set_frame({0, 0, 40, 20});
  EXPECT_TRUE(label.shown_text().endsWith(u"\u2026\u2069")) << label.shown_text().toStdString();

  TextView view({0, 0, 600, 100});
  AttributedString line;
  line.append({QStringLiteral("a\u2028b\r\nc"), QFont(), Color{1, 1, 1, 1}});
  line.append(TextRun::paragraph_break(QFont(), Color{1, 1, 1, 1}, {}));
  view.append(line);
  EXPECT_EQ(view.document()->blockCount(), 2) << "the text's line, then the empty one after the break";
  EXPECT_EQ(view.plain_text(), "a\u2424b\u240D\u240Ac\n");
}

// The x of each character of a laid-out one-line text.
std::vector<double> xs(const QTextBlock& block) {
  const QTextLine line = block.layout()->lineAt(0);
  std::vector<double> out;
  for (int i = 0; i < block.text().size(); ++i) out.push_back(line.cursorToX(i));
  return out;
}

TEST(PlainText, EachRunKeepsItsDirectionToItself) {
  desktop_test::app();
  TextView view({0, 0, 600, 100});
  const Color white{1, 1, 1, 1};
  // A right-to-left name before a colon and a number, and a name that
  // ends in an override: neither turns the colon and what follows around.
  for (const QString& name : {QStringLiteral("\u05E9\u05DC\u05D5\u05DD"), QStringLiteral("Bob\u202E")}) {
    AttributedString s;
    s.append({name, QFont(), white});
    s.append({QStringLiteral(":  12 hi"), QFont(), white});
    s.append(TextRun::paragraph_break(QFont(), white, {}));
    view.set_attributed_text(s);
    const QTextBlock block = view.document()->begin();
    const QString text = block.text();
    const std::vector<double> x = xs(block);
    const qsizetype colon = text.indexOf(u':');
    ASSERT_GE(colon, 0);
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (i < colon && name.contains(text[i]) && !text[i].isSpace()) {
        EXPECT_LT(x[i], x[colon]) << name.toStdString();
      }
      if (i > colon && text[i].isLetterOrNumber()) {
        EXPECT_GT(x[i], x[colon]) << name.toStdString();
      }
    }
    EXPECT_LT(x[text.indexOf(u'1')], x[text.indexOf(u'2')]);
    EXPECT_LT(x[text.indexOf(u'h')], x[text.indexOf(u'i')]);
  }
}

// The marks that isolate each run show nothing, and a font that has glyphs
// for them (as a machine may have one) changes nothing either: a line is as
// tall as its text's font makes it, and its text sits where that font puts
// it, in a text view and in a label.
TEST(PlainText, TheIsolateMarksLeaveTheLineToItsFont) {
  desktop_test::app();
  ASSERT_FALSE(desktop_test::add_tall_marks_font().isEmpty());
  // A family the other tests leave alone: Qt keeps the fonts it falls back
  // on for a family once it has looked them up, before the font was added.
  QFont font(QStringLiteral("DejaVu Serif"));
  font.setPixelSize(20);
  // The same text without marks, laid out by Qt alone.
  QTextLayout bare(QStringLiteral("[9:05 AM]  Alice:  hello"), font);
  bare.beginLayout();
  const QTextLine bare_line = bare.createLine();
  bare.endLayout();
  const Color white{1, 1, 1, 1};
  // Runs side by side, one with a handle, as a chat line has them.
  AttributedString line;
  line.append({QStringLiteral("[9:05 AM]  "), font, white});
  line.append({QStringLiteral("Alice"), font, white, {}, false, QStringLiteral("7")});
  line.append({QStringLiteral(":  hello"), font, white});
  line.append(TextRun::paragraph_break(font, white, {}));
  TextView view({0, 0, 600, 100});
  view.append(line);
  view.append(line);
  const QTextBlock first = view.document()->begin();
  ASSERT_EQ(first.layout()->lineCount(), 1);
  EXPECT_EQ(first.layout()->lineAt(0).ascent(), bare_line.ascent()) << "the text sits where its font puts it";
  EXPECT_EQ(first.layout()->lineAt(0).descent(), bare_line.descent());
  EXPECT_EQ(first.next().layout()->position().y() - first.layout()->position().y(),
            std::ceil(bare_line.ascent() + bare_line.descent() + std::max(bare_line.leading(), 0.0)))
      << "the next line follows at the font's line height";

  Label label(QStringLiteral("Alice"), {0, 0, 400, 40});
  label.set_label_font(font);
  QTextDocument bare_document;
  bare_document.setDocumentMargin(0);
  bare_document.setDefaultFont(font);
  bare_document.setPlainText(QStringLiteral("Alice"));
  EXPECT_EQ(label.height_for_width(400), std::ceil(bare_document.size().height()));
}

}  // namespace
