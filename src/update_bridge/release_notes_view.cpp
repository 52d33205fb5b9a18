#include <QImage>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QVariant>

#include <vector>

#include "update_bridge/update_bridge.hpp"

namespace update_bridge {
namespace {

// Release notes come from outside. A plain QTextDocument reads any local
// file an image or a style sheet names (and would block on a device file),
// and the image drawer reads the file itself when the document gives it no
// image; this one answers every image with an empty one and every other
// resource with nothing, so no file is ever opened.
class NotesDocument : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  QVariant loadResource(int type, const QUrl&) override {
    if (type == QTextDocument::ImageResource) {
      static const QImage blank = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        return image;
      }();
      return blank;
    }
    if (type == QTextDocument::StyleSheetResource) return QString();
    return QByteArray();
  }
};

// True for a document that answers an image it cannot have (an address of
// no scheme anyone serves) with a picture: one that loads nothing itself,
// like ours. Asking a plain document opens nothing either: the address
// names no file.
bool self_contained(QTextDocument* document) {
  return document->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("valtrice-notes:probe"))).isValid();
}

// The view's document when it is self-contained, else a NotesDocument in its
// place with the view's font, margins and text options carried over.
QTextDocument* notes_document(QTextEdit* view) {
  QTextDocument* current = view->document();
  if (self_contained(current)) return current;
  auto* notes = new NotesDocument(view);
  notes->setDefaultFont(current->defaultFont());
  notes->setDefaultStyleSheet(current->defaultStyleSheet());
  notes->setDocumentMargin(current->documentMargin());
  notes->setDefaultTextOption(current->defaultTextOption());
  notes->setUseDesignMetrics(current->useDesignMetrics());
  notes->rootFrame()->setFrameFormat(current->rootFrame()->frameFormat());
  view->setDocument(notes);
  return notes;
}

// Two things the Markdown renderer writes that a text document does not
// know: task-list boxes are form fields, which it drops (as list-item
// markers they show as boxes), and struck text is <del>, which it ignores
// (<s> it draws).
QString in_document_terms(const QString& page) {
  static const QRegularExpression known(QStringLiteral(
      R"(<li>\s*<input type="checkbox"( checked="")? disabled="" />\s?|<(/?)del>)"));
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
void set_spacing(QTextDocument& document) {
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
    QTextCursor(block).setBlockFormat(format);
  }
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

void valtrice_sparkle_render_release_notes(QTextEdit* view, const char* html) {
  if (view == nullptr || html == nullptr) return;
  QTextDocument* document = notes_document(view);
  // The page replaces the text, not the view's insets.
  const QTextFrameFormat frame = document->rootFrame()->frameFormat();
  document->setHtml(in_document_terms(QString::fromUtf8(html)));
  document->rootFrame()->setFrameFormat(frame);
  set_spacing(*document);
}

}  // namespace update_bridge
