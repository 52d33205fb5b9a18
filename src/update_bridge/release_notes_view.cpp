#include <QImage>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "update_bridge/release_notes.hpp"
#include "update_bridge/release_notes_fonts.hpp"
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

// Keeps the first `units` of every grapheme cluster of `block` longer than
// that (never half of a surrogate pair).
void shorten_clusters(const QTextBlock& block, std::size_t units) {
  const QString text = block.text();
  const auto limit = qsizetype(units);
  if (text.size() <= limit) return;
  std::vector<std::pair<qsizetype, qsizetype>> cuts;
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  for (qsizetype end = clusters.toNextBoundary(); end != -1; end = clusters.toNextBoundary()) {
    if (end - start > limit) {
      qsizetype keep = start + limit;
      if (text[keep - 1].isHighSurrogate()) --keep;
      cuts.emplace_back(keep, end);
    }
    start = end;
  }
  QTextCursor cursor(block);
  const int at = block.position();
  for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
    cursor.setPosition(at + int(cut->first));
    cursor.setPosition(at + int(cut->second), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
}

// Splits `block` once when it holds more than `units`: after its last line
// break in the second half of the bound, else its last blank there, else
// between clusters at the bound. The parts read as one paragraph: no space
// between them, the second no list item of its own.
void split_block(QTextDocument& document, int position, std::size_t units) {
  const QTextBlock block = document.findBlock(position);
  const QString text = block.text();
  const auto limit = qsizetype(units);
  if (text.size() <= limit) return;
  qsizetype at = -1;
  for (qsizetype i = limit; i > limit / 2 && at < 0; --i) {
    if (text[i - 1] == QChar::LineSeparator) at = i;
  }
  for (qsizetype i = limit; i > limit / 2 && at < 0; --i) {
    if (text[i - 1].isSpace()) at = i;
  }
  if (at < 0) {
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    clusters.setPosition(limit);
    at = clusters.isAtBoundary() ? limit : clusters.toPreviousBoundary();
    if (at <= 0) at = limit;
  }
  QTextCursor cursor(block);
  cursor.setPosition(block.position() + int(at));
  if (text[at - 1] == QChar::LineSeparator) cursor.deletePreviousChar();
  cursor.insertBlock();
  const QTextBlock rest = cursor.block();
  if (QTextList* list = rest.textList()) list->remove(rest);
  QTextBlockFormat format = rest.blockFormat();
  format.setTopMargin(0);
  cursor.setBlockFormat(format);
  QTextCursor head(document.findBlock(position));
  format = head.blockFormat();
  format.setBottomMargin(0);
  head.setBlockFormat(format);
}

// Removes the text from `position` to the end (from the start of the
// table, or any frame, that position sits in) and ends the notes with an
// ellipsis.
void cut_from(QTextDocument& document, int position) {
  int from = position;
  QTextCursor at(&document);
  at.setPosition(position);
  QTextFrame* frame = at.currentFrame();
  while (frame != nullptr && frame->parentFrame() != nullptr && frame->parentFrame() != document.rootFrame()) {
    frame = frame->parentFrame();
  }
  if (frame != nullptr && frame != document.rootFrame()) from = frame->firstPosition() - 1;
  QTextCursor cursor(&document);
  cursor.setPosition(from);
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  cursor.movePosition(QTextCursor::End);
  // In the block's own font: the text before it may be in one that lacks
  // it (the colour emoji font has no ellipsis).
  cursor.insertText(QStringLiteral("\u2026"), cursor.block().charFormat());
}

// The script a character starts a run of, none for characters of no
// script of their own (marks, spaces, digits, punctuation). Chinese and
// Japanese text changes script every few characters (ideographs, kana),
// all drawn in one font and laid out as cheaply as one script: they count
// as one.
std::optional<QChar::Script> run_script(char32_t c) {
  const QChar::Script script = QChar::script(c);
  switch (script) {
    case QChar::Script_Common:
    case QChar::Script_Inherited: return std::nullopt;
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo: return QChar::Script_Han;
    default: return script;
  }
}

// The UTF-16 units of the code point at `i` of `text`, and the code point.
char32_t code_point_at(const QString& text, qsizetype i, qsizetype* units) {
  const char32_t c = text[i].unicode();
  if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
    *units = 2;
    return QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
  }
  *units = 1;
  return c;
}

// Adds up what laying `document` out weighs, a piece of text at a time, as
// `bounds` weighs it, and returns where the first piece that takes it past
// `bounds.total` starts, or -1 when none does; `weight` is then what the
// pieces up to that one weigh. Characters of no script of their own or of no
// strong direction go on in the run before them, as Qt's runs do.
int layout_past(const QTextDocument& document, const LayoutBounds& bounds, std::size_t* weight) {
  *weight = 0;
  const auto past = [&](std::size_t piece) {
    *weight += piece;
    return *weight > bounds.total;
  };
  std::set<QString> faces;
  const auto new_face = [&](const QFont& font) {
    return faces
        .insert(font.families().value(0, font.family()) + u'|' + QString::number(font.weight()) + u'|' +
                QString::number(font.style()) + u'|' + font.styleName())
        .second;
  };
  std::map<QString, bool> colour;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const bool in_cell = QTextCursor(block).currentTable() != nullptr;
    // The block's own format draws its end (and a list's marker) in a face
    // of its own, loaded as any other.
    if (past(bounds.block + (in_cell ? bounds.cell : 0) + (new_face(block.charFormat().font()) ? bounds.face : 0))) {
      return block.position();
    }
    std::optional<QChar::Script> script;
    std::optional<bool> right_to_left;
    bool first = true;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QFont font = fragment.charFormat().font();
      const QString family = font.families().value(0, font.family());
      if (new_face(font) && past(bounds.face)) return fragment.position();
      if (!first && past(bounds.run)) return fragment.position();
      first = false;
      auto [known, inserted] = colour.try_emplace(family, false);
      if (inserted) known->second = colour_family(family);
      const bool in_colour = known->second;
      const QString text = fragment.text();
      for (qsizetype i = 0; i < text.size();) {
        const qsizetype at = i;
        qsizetype units = 1;
        const char32_t c = code_point_at(text, i, &units);
        i += units;
        bool starts = false;
        if (const std::optional<QChar::Script> own = run_script(c)) {
          starts = script && *script != *own;
          script = own;
        }
        if (const QChar::Direction d = QChar::direction(c); d == QChar::DirL || d == QChar::DirR || d == QChar::DirAL) {
          starts = starts || (right_to_left && *right_to_left != (d != QChar::DirL));
          right_to_left = d != QChar::DirL;
        }
        // Joiners and variation selectors choose a colour glyph; they, and
        // the blanks between emoji, are none.
        const bool picture =
            in_colour && !QChar::isSpace(c) && QChar::category(c) != QChar::Other_Format && (c < 0xFE00 || c > 0xFE0F);
        if (past(std::size_t(units) * bounds.character + (starts ? bounds.run : 0) +
                 (picture ? bounds.colour_point : 0))) {
          return fragment.position() + int(at);
        }
      }
    }
  }
  return -1;
}

// A page of ours, or one rebuilt by the sanitizer, in a document of its
// own that resolves its fonts as the panel's view does, spaced.
std::unique_ptr<QTextDocument> imported(const std::string& page, const QFont& font) {
  std::unique_ptr<QTextDocument> document = new_notes_document();
  document->setDefaultFont(font);
  document->setHtml(QString::fromStdString(page));
  set_spacing(*document);
  return document;
}

}  // namespace

std::size_t layout_weight(const QTextDocument& document, const LayoutBounds& bounds) {
  LayoutBounds all = bounds;
  all.total = std::numeric_limits<std::size_t>::max();
  std::size_t weight = 0;
  (void)layout_past(document, all, &weight);
  return weight;
}

bool cut_to_layout(QTextDocument& document, const LayoutBounds& bounds) {
  std::size_t weight = 0;
  int position = layout_past(document, bounds, &weight);
  if (position < 0) return false;
  // Never in the middle of a character as the reader sees it.
  const QTextBlock block = document.findBlock(position);
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, block.text());
  clusters.setPosition(position - block.position());
  if (!clusters.isAtBoundary())
    position = block.position() + int(std::max<qsizetype>(0, clusters.toPreviousBoundary()));
  cut_from(document, position);
  return true;
}

bool loads_nothing(QTextDocument* document) {
  // Such a document answers an image it cannot have (an address of no
  // scheme anyone serves) with a picture; asking a plain one opens nothing
  // either, as the address names no file.
  return document->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("valtrice-notes:probe"))).isValid();
}

std::unique_ptr<QTextDocument> import_release_notes_page(std::string_view page, const SanitizeLimits& limits) {
  const std::optional<SanitizedPage> sanitized = sanitized_release_notes_page(page, limits);
  if (!sanitized) return nullptr;
  return imported(sanitized->html, QFont());
}

std::unique_ptr<QTextDocument> new_notes_document() {
  auto document = std::make_unique<NotesDocument>();
  document->setUndoRedoEnabled(false);
  return document;
}

NotesLayout NotesLayout::of(const QTextDocument& view) { return {view.defaultFont()}; }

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

bool reshape_text(QTextDocument& document, const TextBounds& bounds, const StillWanted& wanted) {
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  bool done = true;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (wanted && !wanted()) {
      done = false;
      break;
    }
    const int at = block.position();
    shorten_clusters(block, bounds.cluster_units);
    split_block(document, at, bounds.block_characters);
    block = document.findBlock(at);
  }
  cursor.endEditBlock();
  return done;
}

namespace {

// The imported page when what it holds is within the bounds, else none.
// Each step asks `wanted` first.
std::unique_ptr<QTextDocument> rich_document(std::string_view text, std::string_view format, const QFont& font,
                                             const StillWanted& wanted) {
  const auto go_on = [&] { return !wanted || wanted(); };
  const std::string page = release_notes_page(text, format);
  if (!go_on()) return nullptr;
  const std::optional<SanitizedPage> sanitized = sanitized_release_notes_page(page, {}, wanted);
  // The importer is given no more text than the document may hold.
  if (!sanitized || sanitized->characters > DocumentBounds{}.characters || !go_on()) return nullptr;
  std::unique_ptr<QTextDocument> notes = new_notes_document();
  notes->setDefaultFont(font);
  notes->setHtml(QString::fromStdString(sanitized->html));
  if (!go_on() || !within(measure_document(*notes))) return nullptr;
  set_spacing(*notes);
  if (!go_on() || !reshape_text(*notes, {}, go_on) || !choose_fonts(*notes, {}, nullptr, go_on)) return nullptr;
  cut_to_layout(*notes);
  return notes;
}

}  // namespace

std::unique_ptr<QTextDocument> release_notes_document(std::string_view text, std::string_view format,
                                                      const NotesLayout& layout, const StillWanted& wanted) {
  if (std::unique_ptr<QTextDocument> notes = rich_document(text, format, layout.font, wanted)) return notes;
  return plain_notes_document(text, layout, wanted);
}

std::unique_ptr<QTextDocument> plain_notes_document(std::string_view text, const NotesLayout& layout,
                                                    const StillWanted& wanted) {
  if (wanted && !wanted()) return nullptr;
  // A page of ours, text escaped in one paragraph: nothing to rebuild.
  std::unique_ptr<QTextDocument> notes = imported(plain_release_notes_page(text), layout.font);
  if (!reshape_text(*notes, {}, wanted) || !choose_fonts(*notes, {}, nullptr, wanted)) return nullptr;
  cut_to_layout(*notes);
  return notes;
}

void show_release_notes_document(QTextDocument* target, const QTextDocument& notes) {
  if (target == nullptr || !loads_nothing(target)) return;
  // Each font the notes were given is loaded in its own family before the
  // layout asks for it by script.
  pin_fonts(notes);
  // The page replaces the text, not the view's insets, which are set
  // before the text goes in: a new frame format lays the text out again.
  const QTextFrameFormat frame = target->rootFrame()->frameFormat();
  target->clear();
  target->rootFrame()->setFrameFormat(frame);
  QTextCursor(target).insertFragment(QTextDocumentFragment(&notes));
}

void show_release_notes_page(QTextDocument* target, std::string_view page) {
  if (target == nullptr || !loads_nothing(target)) return;
  // A page past the bounds shows as what it is written as. What the page
  // holds is bounded, and its fonts chosen, here as the notes' conversion
  // does it.
  const QFont font = NotesLayout::of(*target).font;
  std::unique_ptr<QTextDocument> notes;
  if (page_within_bounds(page)) {
    if (const std::optional<SanitizedPage> sanitized = sanitized_release_notes_page(page)) {
      notes = imported(sanitized->html, font);
    }
  }
  if (!notes || !within(measure_document(*notes))) notes = imported(plain_release_notes_page(page), font);
  reshape_text(*notes);
  choose_fonts(*notes);
  cut_to_layout(*notes);
  show_release_notes_document(target, *notes);
}

void valtrice_sparkle_render_release_notes(QTextDocument* document, const char* html) {
  if (html == nullptr) return;
  show_release_notes_page(document, html);
}

}  // namespace update_bridge
