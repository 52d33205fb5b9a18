#include "app/platform/attributed_text.hpp"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace app::platform {
namespace {

Qt::Alignment qt_alignment(TextAlignment a) {
  switch (a) {
    case TextAlignment::Right: return Qt::AlignRight;
    case TextAlignment::Center: return Qt::AlignHCenter;
    case TextAlignment::Justified: return Qt::AlignJustify;
    case TextAlignment::Left:
    case TextAlignment::Natural: return Qt::AlignLeft;
  }
  return Qt::AlignLeft;
}

}  // namespace

QString AttributedString::string() const {
  QString out;
  for (const TextRun& r : runs_) out += r.text;
  return out;
}

void AttributedString::write_to(QTextDocument& doc) const {
  doc.clear();
  QTextCursor cursor(&doc);
  bool first = true;
  for (const TextRun& run : runs_) {
    QTextCharFormat chars;
    chars.setFont(run.font);
    chars.setForeground(run.color.qt());
    chars.setFontUnderline(run.underline);
    QTextBlockFormat block;
    block.setAlignment(qt_alignment(run.paragraph.alignment));
    block.setLineHeight(run.paragraph.line_spacing, QTextBlockFormat::LineDistanceHeight);
    block.setBottomMargin(run.paragraph.paragraph_spacing);
    // Line breaks inside a run start new blocks with the same formats.
    const QStringList lines = run.text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i > 0) cursor.insertBlock(block, chars);
      else if (first) cursor.setBlockFormat(block);
      cursor.insertText(lines[i], chars);
    }
    first = false;
  }
}

}  // namespace app::platform
