#include <QRegularExpression>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "update_bridge/release_notes.hpp"
#include "update_bridge/release_notes_import.hpp"
#include "update_bridge/update_bridge.hpp"

namespace update_bridge {
namespace {

// Release notes come from outside. A plain QTextDocument reads any local
// file an image or a style sheet of imported HTML names (and would block on
// a device file); the notes are imported only into a document that loads
// nothing itself: images are blank, nothing else is found.
class NotesDocument : public QTextDocument {
 protected:
  QVariant loadResource(int type, const QUrl&) override {
    if (type != QTextDocument::ImageResource) return {};
    QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    return blank;
  }
};

// Two things the Markdown renderer writes that a text document does not
// know: task-list boxes are form fields, which it drops (as list-item
// markers they show as boxes), and struck text is <del>, which it ignores
// (<s> it draws).
QString in_document_terms(const QString& page) {
  static const QRegularExpression known(
      QStringLiteral(R"(<li>\s*<input type="checkbox"( checked="")? disabled="" />\s?|<(/?)del>)"));
  QString out;
  qsizetype last = 0;
  for (auto it = known.globalMatch(page); it.hasNext();) {
    const auto match = it.next();
    out += QStringView(page).mid(last, match.capturedStart() - last);
    if (match.captured(0).startsWith(QLatin1String("<li"))) {
      out += match.capturedLength(1) > 0 ? QStringLiteral("<li class=\"checked\">")
                                         : QStringLiteral("<li class=\"unchecked\">");
    } else {
      out += QStringLiteral("<%1s>").arg(match.captured(2));
    }
    last = match.capturedEnd();
  }
  out += QStringView(page).mid(last);
  return out;
}

// The point size of the block's first character, 0 when it has none.
double first_size(const QTextBlock& block, bool* bold) {
  QTextCharFormat format = block.charFormat();
  const QTextBlock::iterator first = block.begin();
  if (!first.atEnd() && first.fragment().isValid()) format = first.fragment().charFormat();
  *bold = format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() >= QFont::Bold;
  if (format.hasProperty(QTextFormat::FontPointSize)) return format.fontPointSize();
  if (format.hasProperty(QTextFormat::FontPixelSize)) return format.intProperty(QTextFormat::FontPixelSize);
  return 0;
}

// Headings, paragraphs and list items get the spacing of the notes' design;
// list items keep their list, which draws their markers.
// One cursor in one edit block: the document takes the changes as one,
// rather than once per block.
void set_spacing(QTextDocument& document) {
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    QTextBlockFormat format = block.blockFormat();
    if (const QTextList* list = block.textList()) {
      format.setLineHeight(4, QTextBlockFormat::LineDistanceHeight);
      format.setBottomMargin(list->format().indent() > 1 ? 6 : 8);
    } else {
      bool bold = false;
      const double size = first_size(block, &bold);
      format.setLineHeight(5, QTextBlockFormat::LineDistanceHeight);
      format.setBottomMargin(14);
      if (size >= 19) {
        format.setBottomMargin(20);
      } else if (size >= 16) {
        format.setTopMargin(10);
        format.setBottomMargin(14);
      } else if (size >= 14 && bold) {
        format.setTopMargin(8);
        format.setBottomMargin(12);
      }
    }
    cursor.setPosition(block.position());
    cursor.setBlockFormat(format);
  }
  cursor.endEditBlock();
  // Tables get room between their cells and below them, as a paragraph has.
  std::vector<QTextFrame*> frames{document.rootFrame()};
  while (!frames.empty()) {
    QTextFrame* frame = frames.back();
    frames.pop_back();
    if (auto* table = qobject_cast<QTextTable*>(frame)) {
      QTextTableFormat format = table->format();
      format.setCellPadding(4);
      format.setBottomMargin(14);
      table->setFormat(format);
    }
    for (QTextFrame* child : frame->childFrames()) frames.push_back(child);
  }
}

}  // namespace

bool loads_nothing(QTextDocument* document) {
  // Such a document answers an image it cannot have (an address of no
  // scheme anyone serves) with a picture; asking a plain one opens nothing
  // either, as the address names no file.
  return document->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("valtrice-notes:probe"))).isValid();
}

std::unique_ptr<QTextDocument> import_release_notes_page(const QString& page) {
  auto document = std::make_unique<NotesDocument>();
  document->setUndoRedoEnabled(false);
  document->setHtml(in_document_terms(page));
  set_spacing(*document);
  return document;
}

DocumentShape measure_document(const QTextDocument& document) {
  DocumentShape shape;
  shape.blocks = std::size_t(document.blockCount());
  shape.characters = std::size_t(document.characterCount());
  // Frames with their depth below the root, walked without recursion: the
  // document may nest thousands.
  std::vector<std::pair<QTextFrame*, std::size_t>> frames{{document.rootFrame(), 0}};
  while (!frames.empty()) {
    const auto [frame, depth] = frames.back();
    frames.pop_back();
    shape.table_depth = std::max(shape.table_depth, depth);
    if (const auto* table = qobject_cast<const QTextTable*>(frame)) {
      shape.table_cells += std::size_t(table->rows()) * std::size_t(table->columns());
    }
    for (QTextFrame* child : frame->childFrames()) frames.emplace_back(child, depth + 1);
  }
  return shape;
}

bool within(const DocumentShape& shape, const DocumentBounds& bounds) {
  return shape.table_depth <= bounds.table_depth && shape.table_cells <= bounds.table_cells &&
         shape.blocks <= bounds.blocks && shape.characters <= bounds.characters;
}

std::unique_ptr<QTextDocument> release_notes_document(std::string_view text, std::string_view format) {
  std::unique_ptr<QTextDocument> notes =
      import_release_notes_page(QString::fromStdString(release_notes_page(text, format)));
  if (within(measure_document(*notes))) return notes;
  return import_release_notes_page(QString::fromStdString(plain_release_notes_page(text)));
}

void show_release_notes_document(QTextDocument* target, const QTextDocument& notes) {
  if (target == nullptr || !loads_nothing(target)) return;
  // The page replaces the text, not the view's insets.
  const QTextFrameFormat frame = target->rootFrame()->frameFormat();
  target->clear();
  QTextCursor(target).insertFragment(QTextDocumentFragment(&notes));
  target->rootFrame()->setFrameFormat(frame);
}

void valtrice_sparkle_render_release_notes(QTextDocument* document, const char* html) {
  if (document == nullptr || html == nullptr || !loads_nothing(document)) return;
  // A page past the bounds shows as what it is written as.
  const std::string_view page(html);
  std::unique_ptr<QTextDocument> notes;
  if (page_within_bounds(page)) notes = import_release_notes_page(QString::fromUtf8(html));
  if (!notes || !within(measure_document(*notes))) {
    notes = import_release_notes_page(QString::fromStdString(plain_release_notes_page(page)));
  }
  show_release_notes_document(document, *notes);
}

}  // namespace update_bridge
