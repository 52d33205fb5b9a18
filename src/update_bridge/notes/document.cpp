#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "update_bridge/notes/document.hpp"
#include "update_bridge/notes/fonts.hpp"
#include "update_bridge/notes/page.hpp"
#include "update_bridge/update_bridge.hpp"

namespace update_bridge {
namespace {

// Release notes come from outside. A plain QTextDocument reads any local
// file an image or a style sheet of imported HTML names (and would block on
// a device file); the notes are imported only into a document that loads
// nothing itself: images are blank, nothing else is found.
class NotesDocument : public QTextDocument {
 public:
  // Whether the conversion the document is built for still wants it.
  StillWanted wanted;

 protected:
  QVariant loadResource(int type, const QUrl&) override {
    if (type != QTextDocument::ImageResource) return {};
    QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    return blank;
  }
};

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

// Joins `part` to the part of its table before it, `before`: no room
// below that one, and the empty block Qt keeps between frames of no
// height.
void join_parts(QTextDocument& document, QTextTable& before, QTextTable& part) {
  QTextTableFormat format = before.format();
  format.setBottomMargin(0);
  before.setFormat(format);
  QTextCursor between(&document);
  between.setPosition(before.lastPosition() + 1);
  if (between.currentFrame() != document.rootFrame() || between.block().length() > 1 ||
      between.block().next().position() != part.firstPosition()) {
    return;
  }
  QTextBlockFormat block = between.blockFormat();
  block.setLineHeight(0, QTextBlockFormat::FixedHeight);
  block.setTopMargin(0);
  block.setBottomMargin(0);
  between.setBlockFormat(block);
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
  // Tables get room between their cells and below them, as a paragraph has;
  // the parts of a table written in parts (kTablePartPadding tells a part
  // after the first) read as one: no room between them, nor any line.
  std::vector<QTextFrame*> frames{document.rootFrame()};
  QTextTable* before = nullptr;
  while (!frames.empty()) {
    QTextFrame* frame = frames.back();
    frames.pop_back();
    if (auto* table = qobject_cast<QTextTable*>(frame)) {
      QTextTableFormat format = table->format();
      if (before != nullptr && format.cellPadding() == kTablePartPadding) join_parts(document, *before, *table);
      format.setCellPadding(4);
      format.setBottomMargin(14);
      table->setFormat(format);
      before = table;
    }
    const QList<QTextFrame*> children = frame->childFrames();
    for (auto child = children.rbegin(); child != children.rend(); ++child) frames.push_back(*child);
  }
}

}  // namespace

bool loads_nothing(QTextDocument* document) {
  // Such a document answers an image it cannot have (an address of no
  // scheme anyone serves) with a picture; asking a plain one opens nothing
  // either, as the address names no file.
  return document->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("valtrice-notes:probe"))).isValid();
}

std::unique_ptr<QTextDocument> new_notes_document() {
  auto document = std::make_unique<NotesDocument>();
  document->setUndoRedoEnabled(false);
  return document;
}

std::unique_ptr<QTextDocument> release_notes_document(std::string_view text, std::string_view format,
                                                      const NotesLayout& layout, const StillWanted& wanted) {
  const auto go_on = [&] { return !wanted || wanted(); };
  const std::string page = release_notes_page(text, format);
  if (!go_on()) return nullptr;
  std::unique_ptr<QTextDocument> notes = new_notes_document();
  set_wanted(*notes, wanted);
  notes->setDefaultFont(layout.font);
  valtrice_sparkle_render_release_notes(notes.get(), page.c_str());
  if (!go_on() || lay_out(*notes, layout, wanted) == Laid::Unwanted) return nullptr;
  return notes;
}

void adopt_notes(QTextDocument& notes) {
  // Each font the notes were given is loaded in its own family before the
  // layout asks for it by script.
  pin_fonts(notes);
  for (QTextBlock block = notes.begin(); block.isValid(); block = block.next()) {
    // Setting a layout's font forgets the font it used last.
    if (QTextLayout* layout = block.layout()) layout->setFont(layout->font());
  }
}

void set_wanted(QTextDocument& notes, StillWanted wanted) {
  if (auto* document = dynamic_cast<NotesDocument*>(&notes)) document->wanted = std::move(wanted);
}

void show_release_notes_page(QTextDocument* target, std::string_view page) {
  if (target == nullptr || !loads_nothing(target)) return;
  const auto* notes = dynamic_cast<const NotesDocument*>(target);
  const StillWanted wanted = notes != nullptr ? notes->wanted : StillWanted{};
  const auto go_on = [&] { return !wanted || wanted(); };
  // What the page holds is bounded as the sanitizer writes it for Qt, and
  // counted again in the document Qt built of it.
  const std::optional<SanitizedPage> sanitized = sanitized_release_notes_page(page, {}, wanted);
  if (!sanitized || !go_on()) return;
  // The page replaces the text, not the document's margins (the view's
  // insets), which are set before the text goes in: a new frame format
  // lays the text out again.
  const QTextFrameFormat frame = target->rootFrame()->frameFormat();
  target->setHtml(QString::fromStdString(sanitized->html));
  target->rootFrame()->setFrameFormat(frame);
  if (!go_on()) return;
  const bool cut = cut_to_bounds(*target) || sanitized->cut;
  set_spacing(*target);
  if (cut) end_with_ellipsis(*target);
  if (!reshape_text(*target, {}, go_on) || !go_on()) return;
  // In the blocks Qt will lay out, as it reads their directions.
  (void)cut_at_direction_changes(*target, DocumentBounds{}.direction_changes);
  ChosenFonts fonts;
  if (!choose_fonts(*target, {}, &fonts, go_on)) return;
  if (fonts.end) {
    end_at(*target, *fonts.end);
    QTextCursor end(target);
    end.movePosition(QTextCursor::End);
    append_ellipsis(end);
    // A table cut at a row ends in a block of its own after it, which had
    // no font given: the ellipsis there is given its font as all else was.
    (void)choose_fonts(*target, {}, nullptr, go_on);
  }
}

void valtrice_sparkle_render_release_notes(QTextDocument* document, const char* html) {
  if (html == nullptr) return;
  show_release_notes_page(document, html);
}

}  // namespace update_bridge
