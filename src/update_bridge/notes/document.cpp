#include <time.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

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

#include "update_bridge/notes/page.hpp"
#include "update_bridge/notes/fonts.hpp"
#include "update_bridge/notes/document.hpp"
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
// that (never half of a surrogate pair), an ellipsis where the rest was.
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
    cursor.insertText(QStringLiteral("\u2026"));
  }
}

// Where `text` splits into parts of at most `units`: each after its last
// line break in the second half of the bound, else its last blank there,
// else between clusters at the bound. The clusters are found once, over
// the whole text: finding them finds where lines may break too, which for
// Thai and other text without blanks takes a dictionary's walk of all of
// it.
std::vector<qsizetype> split_points(const QString& text, qsizetype units) {
  std::vector<qsizetype> points;
  std::optional<QTextBoundaryFinder> clusters;
  for (qsizetype from = 0; text.size() - from > units;) {
    const qsizetype end = from + units;
    qsizetype at = -1;
    for (qsizetype i = end; i > from + units / 2 && at < 0; --i) {
      if (text[i - 1] == QChar::LineSeparator) at = i;
    }
    for (qsizetype i = end; i > from + units / 2 && at < 0; --i) {
      if (text[i - 1].isSpace()) at = i;
    }
    if (at < 0) {
      if (!clusters) clusters.emplace(QTextBoundaryFinder::Grapheme, text);
      clusters->setPosition(end);
      at = clusters->isAtBoundary() ? end : clusters->toPreviousBoundary();
      if (at <= from) at = end;
    }
    points.push_back(at);
    from = at;
  }
  return points;
}

// Splits `block` into parts of at most `units` (split_points()). The parts
// read as one paragraph: no space between them, none but the first a
// list item of its own.
void split_block(QTextDocument& document, int position, std::size_t units) {
  const QTextBlock block = document.findBlock(position);
  const QString text = block.text();
  const std::vector<qsizetype> points = split_points(text, qsizetype(units));
  // From the last: the parts before keep their places.
  for (auto point = points.rbegin(); point != points.rend(); ++point) {
    const qsizetype at = *point;
    QTextCursor cursor(&document);
    cursor.setPosition(position + int(at));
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
}

// Removes the block at `position` and all that follows (from the table,
// or any frame, that block sits in, which goes whole): the block before
// ends the notes.
void remove_from(QTextDocument& document, int position) {
  QTextCursor at(&document);
  at.setPosition(position);
  QTextFrame* frame = at.currentFrame();
  while (frame != nullptr && frame->parentFrame() != nullptr && frame->parentFrame() != document.rootFrame()) {
    frame = frame->parentFrame();
  }
  // From the end of the block before: the frame's start, or the block's.
  const int from =
      frame != nullptr && frame != document.rootFrame() ? frame->firstPosition() - 1 : std::max(0, position - 1);
  QTextCursor cursor(&document);
  cursor.setPosition(from);
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

// Appends an ellipsis at `cursor`, the document's end, in its block's own
// font: in place of the block's last grapheme cluster when the block is as
// long as a block may be (reshape_text() has split it there).
void append_ellipsis(QTextCursor& cursor) {
  const QTextBlock block = cursor.block();
  if (std::size_t(block.length()) > TextBounds{}.block_characters) {
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, block.text());
    clusters.toEnd();
    cursor.setPosition(block.position() + int(clusters.toPreviousBoundary()), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
  cursor.insertText(QStringLiteral("\u2026"), block.charFormat());
}

// Keeps the first `rows` of `table` (at least one) and nothing after it.
void keep_rows(QTextDocument& document, QTextTable& table, int rows) {
  table.removeRows(rows, table.rows() - rows);
  QTextCursor rest(&document);
  rest.setPosition(table.lastPosition() + 1);
  rest.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  rest.removeSelectedText();
}

// Ends `document`, not laid out yet, before the character at `position`:
// the rest of its block and all that follows go; in a table, the rows
// before the one it sits in stay, and the table goes whole from its first;
// at a block's start, the block before ends the notes.
void end_at(QTextDocument& document, int position) {
  QTextCursor cursor(&document);
  cursor.setPosition(position);
  if (QTextTable* table = cursor.currentTable(); table != nullptr && table->parentFrame() == document.rootFrame()) {
    if (const int row = table->cellAt(position).row(); row > 0) {
      keep_rows(document, *table, row);
      return;
    }
  }
  if (cursor.currentFrame() != document.rootFrame() || cursor.atBlockStart()) {
    remove_from(document, position);
    return;
  }
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

// The changes of direction in `block`: its runs past the first, as the
// bidi algorithm (ICU's) resolves them, the block's direction taken from
// its first strong character as Qt takes it. Where they pass `room`, the
// position of the run that does.
// Example: "a1b" is one run left to right; "a\u0663b" three, the digit
// written at a level of its own.
std::size_t direction_changes(const QTextBlock& block, std::size_t room, std::optional<int>* past) {
  const QString text = block.text();
  if (text.size() < 2) return 0;
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UBiDi, void (*)(UBiDi*)> bidi(ubidi_open(), ubidi_close);
  ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.utf16()), std::int32_t(text.size()), UBIDI_DEFAULT_LTR,
                nullptr, &status);
  // A run is a stretch of one level; they are told from the levels in the
  // text's order (ICU's own look-up of a run by position walks the runs in
  // the order they are shown, all of them for right-to-left text).
  const UBiDiLevel* levels = ubidi_getLevels(bidi.get(), &status);
  if (U_FAILURE(status) || levels == nullptr) return 0;
  // Text without right-to-left letters, whose Arabic digits have no
  // blank or punctuation beside them, ICU takes for left to right whole,
  // as it is shown; the algorithm, and Qt's layout, set each such digit
  // (and the marks on it) a level of its own, two up.
  const bool left_to_right = ubidi_getDirection(bidi.get()) == UBIDI_LTR;
  const auto level = [&](qsizetype at, UBiDiLevel before) -> UBiDiLevel {
    if (!left_to_right) return levels[at];
    const UCharDirection direction = u_charDirection(text.at(at).unicode());
    return direction == U_ARABIC_NUMBER || (direction == U_DIR_NON_SPACING_MARK && before == 2) ? 2 : 0;
  };
  std::size_t changes = 0;
  UBiDiLevel before = level(0, 0);
  for (qsizetype at = 1; at < text.size(); ++at) {
    const UBiDiLevel now = level(at, before);
    if (now == before) continue;
    before = now;
    if (++changes > room) {
      *past = block.position() + int(at);
      break;
    }
  }
  return changes;
}

// Processor time the calling thread has spent.
std::chrono::nanoseconds thread_time() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// The processor time the converting thread has spent, as `layout` reads it.
std::chrono::nanoseconds spent(const NotesLayout& layout) { return layout.clock ? layout.clock() : thread_time(); }

// A part of the notes laid out at once gathers blocks up to a block's
// characters (TextBounds), and a few hundred blocks at most: each part
// has Qt walk the blocks laid out since its last point of reference
// (every 2,000 pixels of height).
constexpr std::size_t kPartBlocks = 256;

enum class Laid { Whole, Cut, Unwanted };

// An item of the root frame, a block or a table, as a part holds it: its
// blocks, the first of them, where it ends and its characters of text.
struct Item {
  Item(const QTextDocument& notes, const QTextFrame::iterator& item) {
    const QTextFrame* frame = item.currentFrame();
    first = frame != nullptr ? notes.findBlock(frame->firstPosition()) : item.currentBlock();
    end = frame != nullptr ? frame->lastPosition() + 1 : first.position() + first.length();
    for (QTextBlock block = first; block.isValid() && block.position() < end; block = block.next()) {
      ++blocks;
      text += std::size_t(block.length() - 1);
    }
  }
  QTextBlock first;
  int end = 0;
  std::size_t blocks = 0;
  std::size_t text = 0;
};

// Ends `notes`, laid out up to `item` (a block of the root frame, or a
// table), there: what follows goes, never laid out, and the block before
// ends the notes, in an ellipsis (Qt lays that block out again). One edit,
// in which no cursor has Qt lay out the block it moves to: a cursor moved
// outside one has Qt lay out all up to it, here the end.
void end_laid_out(QTextDocument& notes, const QTextFrame::iterator& item) {
  const QTextFrame* table = item.currentFrame();
  QTextCursor cursor(&notes);
  cursor.beginEditBlock();
  cursor.setPosition((table != nullptr ? table->firstPosition() : item.currentBlock().position()) - 1);
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  // An empty block before the cut gives way to the one after, hidden.
  cursor.block().setVisible(true);
  append_ellipsis(cursor);
  cursor.endEditBlock();
}

// Lays `notes` out as `layout` says, on the calling thread, which had
// spent `started` of its processor time when the conversion began. Given
// a width, Qt lays a document out up to a point of reference every 2,000
// pixels of height, and some blocks beyond, whatever it is asked: too
// coarse for a budget. So every block is hidden first, which Qt lays out
// as nothing, and the notes are shown a part at a time (a table whole),
// Qt laying out each part where it is as it is shown. Where the time left
// would not cover a part as costly as the costliest so far and the block
// that then ends the notes laid out again, no costlier, the notes end
// (end_laid_out()); where a part laid out passed the budget all the same,
// they end before it. The first part is kept in any case.
Laid lay_out(QTextDocument& notes, const NotesLayout& layout, std::chrono::nanoseconds started,
             const StillWanted& wanted) {
  if (layout.width < 0) return Laid::Whole;
  // Each of these lays the whole document out again once it has a width:
  // they come first.
  notes.setDefaultTextOption(layout.wrapping);
  notes.rootFrame()->setFrameFormat(layout.frame);
  // Each block keeps its text shaped: Qt otherwise drops the glyphs once a
  // block is laid out and shapes the text again wherever it is drawn.
  for (QTextBlock block = notes.begin(); block.isValid(); block = block.next()) {
    block.layout()->setCacheEnabled(true);
    block.setVisible(false);
  }
  notes.setTextWidth(layout.width);
  (void)notes.documentLayout()->documentSize();
  const std::size_t part_units = TextBounds{}.block_characters;
  QTextFrame::iterator item = notes.rootFrame()->begin();
  // What the costliest part so far cost: the next, of the same notes,
  // likely no more.
  std::chrono::nanoseconds costliest{0};
  for (bool first = true; !item.atEnd(); first = false) {
    const std::chrono::nanoseconds part_start = spent(layout);
    if (!first && part_start - started + 2 * costliest > layout.budget) {
      end_laid_out(notes, item);
      return Laid::Cut;
    }
    const QTextFrame::iterator part = item;
    const int from =
        item.currentFrame() != nullptr ? item.currentFrame()->firstPosition() : item.currentBlock().position();
    if (wanted && !wanted()) return Laid::Unwanted;
    int to = from;
    std::size_t text = 0;
    std::size_t blocks = 0;
    bool after_frame = false;
    while (!item.atEnd()) {
      const Item next(notes, item);
      // A part starts with text, and the block after a table goes with it.
      if (text > 0 && !after_frame && (text + next.text > part_units || blocks + next.blocks > kPartBlocks)) break;
      QTextBlock block = next.first;
      for (std::size_t i = 0; i < next.blocks; ++i, block = block.next()) block.setVisible(true);
      text += next.text;
      blocks += next.blocks;
      to = next.end;
      after_frame = item.currentFrame() != nullptr;
      ++item;
    }
    // What the part holds changed: Qt lays it out, and only it.
    notes.markContentsDirty(from, to - from);
    (void)notes.documentLayout()->documentSize();
    const std::chrono::nanoseconds part_end = spent(layout);
    costliest = std::max(costliest, part_end - part_start);
    // A part far costlier than those before it (cheap paragraphs, then one
    // of colour glyphs) overran the budget: it goes, which costs only the
    // block before it laid out again, instead of that block and the part.
    if (!first && part_end - started > layout.budget) {
      end_laid_out(notes, part);
      return Laid::Cut;
    }
  }
  return Laid::Whole;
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

NotesLayout NotesLayout::of(const QTextDocument& view) {
  return {view.defaultFont(), view.textWidth(), view.rootFrame()->frameFormat(), view.defaultTextOption()};
}

bool cut_to_bounds(QTextDocument& document, const DocumentBounds& bounds) {
  // The block past the blocks, if any.
  const int past_blocks =
      document.blockCount() > int(bounds.blocks) ? document.findBlockByNumber(int(bounds.blocks)).position() : -1;
  // The table that passes the cells, in document order (frames in frames
  // walked without recursion), and the rows of it within them.
  QTextTable* past_cells = nullptr;
  std::size_t rows_within = 0;
  std::size_t cells = 0;
  std::vector<QTextFrame*> frames{document.rootFrame()};
  while (!frames.empty() && past_cells == nullptr) {
    QTextFrame* frame = frames.back();
    frames.pop_back();
    if (auto* table = qobject_cast<QTextTable*>(frame)) {
      const auto rows = std::size_t(table->rows());
      const auto columns = std::size_t(std::max(1, table->columns()));
      if (cells + rows * columns > bounds.table_cells) {
        past_cells = table;
        rows_within = (bounds.table_cells - cells) / columns;
      }
      cells += rows * columns;
    }
    const QList<QTextFrame*> children = frame->childFrames();
    for (auto child = children.rbegin(); child != children.rend(); ++child) frames.push_back(*child);
  }
  if (past_cells != nullptr && (past_blocks < 0 || past_cells->firstPosition() < past_blocks)) {
    if (rows_within == 0) {
      remove_from(document, past_cells->firstPosition());
    } else {
      // The rows within the bound stay, and nothing after them.
      keep_rows(document, *past_cells, int(rows_within));
    }
    // The rows kept may still hold more blocks than the bound.
    (void)cut_to_bounds(document, bounds);
    return true;
  }
  if (past_blocks < 0) return false;
  remove_from(document, past_blocks);
  return true;
}

bool cut_at_direction_changes(QTextDocument& document, std::size_t bound) {
  std::size_t changes = 0;
  std::optional<int> past;
  for (QTextBlock block = document.begin(); block.isValid() && !past; block = block.next()) {
    changes += direction_changes(block, bound - changes, &past);
  }
  if (!past) return false;
  end_at(document, *past);
  QTextCursor end(&document);
  end.movePosition(QTextCursor::End);
  append_ellipsis(end);
  return true;
}

void end_with_ellipsis(QTextDocument& document) {
  QTextCursor cursor(&document);
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QStringLiteral("\u2026"), cursor.block().charFormat());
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

std::unique_ptr<QTextDocument> release_notes_document(std::string_view text, std::string_view format,
                                                      const NotesLayout& layout, const StillWanted& wanted) {
  const std::chrono::nanoseconds started = spent(layout);
  const auto go_on = [&] { return !wanted || wanted(); };
  const std::string page = release_notes_page(text, format);
  if (!go_on()) return nullptr;
  std::unique_ptr<QTextDocument> notes = new_notes_document();
  set_wanted(*notes, wanted);
  notes->setDefaultFont(layout.font);
  valtrice_sparkle_render_release_notes(notes.get(), page.c_str());
  if (!go_on() || lay_out(*notes, layout, started, wanted) == Laid::Unwanted) return nullptr;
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
