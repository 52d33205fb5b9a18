#include "app/platform/attributed_text.hpp"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "app/platform/plain_text.hpp"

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

QTextBlockFormat block_format(const ParagraphStyle& p) {
  QTextBlockFormat block;
  // The window reads left to right. Qt would take a paragraph's direction
  // from its first letter, inside an isolated run too, so a name in a
  // right-to-left script would turn its whole line around.
  block.setLayoutDirection(Qt::LeftToRight);
  block.setAlignment(qt_alignment(p.alignment));
  block.setLineHeight(p.line_spacing, QTextBlockFormat::LineDistanceHeight);
  block.setBottomMargin(p.paragraph_spacing);
  // A hanging indent: every line starts at the indent, the first one
  // pulled back to the paragraph's edge.
  block.setLeftMargin(p.head_indent);
  block.setTextIndent(-p.head_indent);
  return block;
}

QTextCharFormat char_format(const TextRun& run) {
  QTextCharFormat chars;
  chars.setFont(run.font);
  chars.setForeground(run.color.qt());
  chars.setFontUnderline(run.underline);
  if (!run.user_handle.isEmpty()) chars.setProperty(kUserHandleProperty, run.user_handle);
  return chars;
}

// The run's look for the marks that isolate its text, in the run's font
// alone. Few fonts have glyphs for the marks (a monospaced one or two), and
// Qt lays them out in such a font wherever the machine has one: they show
// nothing, but that font's ascent and descent would make the line taller
// and move its text down. Without such a font the marks take the run's
// own look, which keeps the run in one piece of the document.
QTextCharFormat marks_format(const QTextCharFormat& chars) {
  QFont font = chars.font();
  if (!QFontMetricsF(font).inFontUcs4(kFirstStrongIsolate)) return chars;
  QTextCharFormat marks = chars;
  font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoFontMerging));
  marks.setFont(font);
  return marks;
}

// Inserts the run's text as shown_plain_text shows it, the marks in their
// own look.
void insert_isolated(QTextCursor& cursor, const QString& text, const TextFormats::RunLook& look) {
  if (!look.own_marks) {
    cursor.insertText(shown_plain_text(text), look.text);
    return;
  }
  cursor.insertText(QString(QChar(kFirstStrongIsolate)), look.marks);
  cursor.insertText(visible_controls(text), look.text);
  cursor.insertText(QString(QChar(kPopDirectionalIsolate)), look.marks);
}

}  // namespace

QString AttributedString::string() const {
  QString out;
  for (const TextRun& r : runs_) out += r.text;
  return out;
}

qsizetype AttributedString::length() const {
  qsizetype n = 0;
  for (const TextRun& r : runs_) n += r.text.size();
  return n;
}

const TextFormats::RunLook& TextFormats::chars(const TextRun& run) {
  for (const Chars& c : chars_)
    if (c.color == run.color && c.underline == run.underline && c.user_handle == run.user_handle && c.font == run.font)
      return c.look;
  QTextCharFormat text = char_format(run);
  QTextCharFormat marks = marks_format(text);
  const bool own_marks = marks != text;
  Chars made{run.font, run.color, run.underline, run.user_handle, {std::move(text), std::move(marks), own_marks}};
  if (chars_.size() < kKept) return chars_.emplace_back(std::move(made)).look;
  Chars& slot = chars_[next_chars_++ % kKept];
  slot = std::move(made);
  return slot.look;
}

const QTextBlockFormat& TextFormats::block(const ParagraphStyle& paragraph) {
  for (const Block& b : blocks_)
    if (b.paragraph == paragraph) return b.format;
  Block made{paragraph, block_format(paragraph)};
  if (blocks_.size() < kKept) return blocks_.emplace_back(std::move(made)).format;
  Block& slot = blocks_[next_block_++ % kKept];
  slot = std::move(made);
  return slot.format;
}

void AttributedString::insert_at(QTextCursor& cursor) const {
  TextFormats formats;
  insert_at(cursor, formats);
}

void AttributedString::insert_at(QTextCursor& cursor, TextFormats& formats) const {
  for (const TextRun& run : runs_) {
    // Copies: a format handed out may be replaced by the next run's.
    const TextFormats::RunLook look = formats.chars(run);
    const QTextBlockFormat block = formats.block(run.paragraph);
    if (cursor.atBlockStart() && (run.line_break || !run.text.isEmpty())) cursor.setBlockFormat(block);
    if (run.line_break)
      cursor.insertBlock(block, look.text);
    else if (!run.text.isEmpty())
      insert_isolated(cursor, run.text, look);
  }
}

void AttributedString::write_to(QTextDocument& doc) const {
  doc.clear();
  QTextCursor cursor(&doc);
  insert_at(cursor);
}

}  // namespace app::platform
