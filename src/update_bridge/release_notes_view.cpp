#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "update_bridge/release_notes.hpp"
#include "update_bridge/release_notes_import.hpp"
#include "update_bridge/thread_clock.hpp"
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

// Removes the text from `offset` in `block` to the end (from the start of
// the table, or any frame, the block sits in) and ends the notes with an
// ellipsis.
void cut_from(QTextDocument& document, const QTextBlock& block, int offset) {
  int from = block.position() + offset;
  QTextFrame* frame = QTextCursor(block).currentFrame();
  while (frame != nullptr && frame->parentFrame() != nullptr && frame->parentFrame() != document.rootFrame()) {
    frame = frame->parentFrame();
  }
  if (frame != nullptr && frame != document.rootFrame()) from = frame->firstPosition() - 1;
  QTextCursor cursor(&document);
  cursor.setPosition(from);
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QStringLiteral("\u2026"));
}

// The layout's budget of processor time, from the first step that counts
// against it on.
class LayoutClock {
 public:
  explicit LayoutClock(std::optional<std::chrono::milliseconds> budget) : budget_(budget) {}
  void start() {
    if (started_) return;
    clock_ = ProcessorBudget(budget_);
    started_ = true;
  }
  bool spent() {
    start();
    return clock_.spent();
  }

 private:
  std::optional<std::chrono::milliseconds> budget_;
  bool started_ = false;
  ProcessorBudget clock_;
};

// The fonts a layout has had Qt load, by font, script and, for characters
// of no script of their own (symbols, emoji, flags), their block of 128
// code points: the first `uncounted` whatever they cost, then more while
// the layout's budget lasts, and never more than `limit`.
class FontsTried {
 public:
  static constexpr int kUnwanted = -2;

  FontsTried(std::size_t uncounted, std::size_t limit) : uncounted_(uncounted), limit_(limit) {}

  // Has Qt load the fonts for the characters of `block` not tried yet, one
  // at a time, and returns where in the block the first one past the limit
  // starts, or the one that took the budget past, or -1 when none did.
  int try_block(const QTextBlock& block, const QFont& base, LayoutClock& clock, const StillWanted& wanted) {
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QFont font = fragment.charFormat().font().resolve(base);
      const std::uint64_t id = font_id(font.key());
      const QString text = fragment.text();
      for (qsizetype i = 0; i < text.size();) {
        const qsizetype at = i;
        char32_t c = text[i++].unicode();
        if (QChar::isHighSurrogate(c) && i < text.size() && text[i].isLowSurrogate()) {
          c = QChar::surrogateToUcs4(char16_t(c), text[i++].unicode());
        }
        const QChar::Script script = QChar::script(c);
        const bool shared = script == QChar::Script_Common || script == QChar::Script_Inherited;
        const std::uint64_t key = id << 40 | std::uint64_t(script) << 24 | (shared ? c >> 7 : 0);
        if (tried_.contains(key)) continue;
        const int position = fragment.position() - block.position() + int(at);
        if (tried_.size() >= limit_) return position;
        const bool counted = tried_.size() >= uncounted_;
        tried_.insert(key);
        if (wanted && !wanted()) return kUnwanted;
        if (counted) clock.start();
        QTextLayout probe(QString::fromUcs4(&c, 1), font);
        probe.beginLayout();
        (void)probe.createLine();
        probe.endLayout();
        if (counted && clock.spent()) return position;
      }
    }
    return -1;
  }

 private:
  std::uint64_t font_id(const QString& key) {
    const auto found = std::find(fonts_.begin(), fonts_.end(), key);
    if (found != fonts_.end()) return std::uint64_t(found - fonts_.begin());
    fonts_.push_back(key);
    return fonts_.size() - 1;
  }

  std::size_t uncounted_;
  std::size_t limit_;
  std::vector<QString> fonts_;
  std::unordered_set<std::uint64_t> tried_;
};

// How far down the panel's view the notes are drawn at first, in pixels:
// its height, and more.
constexpr double kFirstScreen = 600;

// A page of ours, or one rebuilt by the sanitizer, in a document of its
// own, spaced.
std::unique_ptr<QTextDocument> imported(const std::string& page) {
  std::unique_ptr<QTextDocument> document = new_notes_document();
  document->setHtml(QString::fromStdString(page));
  set_spacing(*document);
  return document;
}

}  // namespace

bool loads_nothing(QTextDocument* document) {
  // Such a document answers an image it cannot have (an address of no
  // scheme anyone serves) with a picture; asking a plain one opens nothing
  // either, as the address names no file.
  return document->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("valtrice-notes:probe"))).isValid();
}

std::unique_ptr<QTextDocument> import_release_notes_page(std::string_view page, const SanitizeLimits& limits) {
  const std::optional<SanitizedPage> sanitized = sanitized_release_notes_page(page, limits);
  if (!sanitized) return nullptr;
  return imported(sanitized->html);
}

std::unique_ptr<QTextDocument> new_notes_document() {
  auto document = std::make_unique<NotesDocument>();
  document->setUndoRedoEnabled(false);
  return document;
}

NotesLayout NotesLayout::of(const QTextDocument& view) {
  const QTextFrameFormat frame = view.rootFrame()->frameFormat();
  return {view.textWidth() > 0 ? view.textWidth() : NotesLayout{}.width, frame.leftMargin(), frame.topMargin(),
          view.defaultFont()};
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

bool lay_out_within(QTextDocument& document, const NotesLayout& layout, const NotesBudget& budget,
                    const StillWanted& wanted) {
  document.setDefaultFont(layout.font);
  // The fonts first, one script at a time: the first character of a script
  // a font lacks makes Qt try every font the machine has for it, once per
  // thread, which takes from milliseconds to seconds as the machine has
  // fonts, whatever the notes. The first few are loaded whatever they
  // cost, those after them within the budget, and never more than the
  // bound: a note is cut at the first character past either, before its
  // lines are broken, which would load the fonts of the rest of the line
  // too.
  LayoutClock clock(budget.layout);
  FontsTried fonts(budget.uncounted_fonts, TextBounds{}.fonts);
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const int past = fonts.try_block(block, document.defaultFont(), clock, wanted);
    if (past == FontsTried::kUnwanted) return false;
    if (past >= 0) {
      cut_from(document, block, past);
      break;
    }
  }
  // Then the lines, one at a time as the view's layout breaks them (Qt's
  // own document layout takes thousands of characters at a time), within
  // the budget: indents and cells make some lines narrower in the view,
  // the work is the same. Where the budget runs out, past the characters
  // never cut, the notes are cut at the line that took it past.
  clock.start();
  const auto over = [&](const QTextBlock& block, int offset) {
    return block.position() + offset >= budget.uncut && clock.spent();
  };
  const double width = std::max(1.0, layout.width - 2 * layout.inset_width);
  // The lines the panel shows first are drawn too: a line of many short
  // runs (one per change of direction, say) or of large coloured glyphs
  // can cost more to draw than to break.
  QImage canvas(int(width) + 1, 64, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&canvas);
  double drawn = 0;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (wanted && !wanted()) return false;
    QTextLayout* lines = block.layout();
    int cut = -1;
    lines->beginLayout();
    for (QTextLine line = lines->createLine(); line.isValid(); line = lines->createLine()) {
      line.setLineWidth(width);
      if (over(block, line.textStart())) {
        cut = line.textStart();
        break;
      }
    }
    lines->endLayout();
    for (int i = 0; cut < 0 && drawn < kFirstScreen && i < lines->lineCount(); ++i) {
      const QTextLine line = lines->lineAt(i);
      line.draw(&painter, QPointF(0, -line.y()));
      drawn += line.height();
      if (over(block, line.textStart())) cut = line.textStart();
    }
    if (cut >= 0) {
      cut_from(document, block, cut);
      break;
    }
  }
  return true;
}

namespace {

// The imported page when what it holds is within the bounds and it was
// made within `budget` (but for its layout), else none. Each step asks
// `wanted` first.
std::unique_ptr<QTextDocument> rich_document(std::string_view text, std::string_view format, const NotesBudget& budget,
                                             const StillWanted& wanted) {
  std::optional<std::chrono::milliseconds> before_layout = budget.conversion;
  if (before_layout && budget.layout) *before_layout -= *budget.layout;
  ProcessorBudget clock(before_layout);
  const auto go_on = [&] { return (!wanted || wanted()) && !clock.spent(); };
  const std::string page = release_notes_page(text, format);
  if (!go_on()) return nullptr;
  // The parse within its own limit and what the conversion has left.
  SanitizeLimits limits;
  if (const std::optional<std::chrono::nanoseconds> left = clock.left()) {
    limits.parse = std::min(*limits.parse, std::chrono::duration_cast<std::chrono::milliseconds>(*left));
  } else {
    limits.parse.reset();
  }
  const std::optional<SanitizedPage> sanitized = sanitized_release_notes_page(page, limits, wanted);
  // The importer is given no more text than the document may hold.
  if (!sanitized || sanitized->characters > DocumentBounds{}.characters || !go_on()) return nullptr;
  std::unique_ptr<QTextDocument> notes = new_notes_document();
  notes->setHtml(QString::fromStdString(sanitized->html));
  if (!go_on() || !within(measure_document(*notes))) return nullptr;
  set_spacing(*notes);
  if (!go_on() || !reshape_text(*notes, {}, go_on)) return nullptr;
  return notes;
}

// A copy of `notes` never laid out: a document laid out keeps fonts of
// the thread that laid it out, which go with that thread, and a copy made
// by the thread that takes it would be laid out there once more.
std::unique_ptr<QTextDocument> unlaid_copy(const QTextDocument& notes) {
  std::unique_ptr<QTextDocument> copy = new_notes_document();
  QTextCursor(copy.get()).insertFragment(QTextDocumentFragment(&notes));
  return copy;
}

std::unique_ptr<QTextDocument> laid_out(std::unique_ptr<QTextDocument> notes, const NotesLayout& layout,
                                        const NotesBudget& budget, const StillWanted& wanted) {
  if (!lay_out_within(*notes, layout, budget, wanted) || (wanted && !wanted())) return nullptr;
  return unlaid_copy(*notes);
}

}  // namespace

std::unique_ptr<QTextDocument> release_notes_document(std::string_view text, std::string_view format,
                                                      const NotesLayout& layout, const NotesBudget& budget,
                                                      const StillWanted& wanted) {
  if (std::unique_ptr<QTextDocument> notes = rich_document(text, format, budget, wanted)) {
    return laid_out(std::move(notes), layout, budget, wanted);
  }
  return plain_notes_document(text, layout, budget, wanted);
}

std::unique_ptr<QTextDocument> plain_notes_document(std::string_view text, const NotesLayout& layout,
                                                    const NotesBudget& budget, const StillWanted& wanted) {
  if (wanted && !wanted()) return nullptr;
  // A page of ours, text escaped in one paragraph: nothing to rebuild.
  std::unique_ptr<QTextDocument> notes = imported(plain_release_notes_page(text));
  if (!reshape_text(*notes, {}, wanted)) return nullptr;
  return laid_out(std::move(notes), layout, budget, wanted);
}

void show_release_notes_document(QTextDocument* target, const QTextDocument& notes) {
  if (target == nullptr || !loads_nothing(target)) return;
  // The page replaces the text, not the view's insets, which are set
  // before the text goes in: a new frame format lays the text out again.
  const QTextFrameFormat frame = target->rootFrame()->frameFormat();
  target->clear();
  target->rootFrame()->setFrameFormat(frame);
  QTextCursor(target).insertFragment(QTextDocumentFragment(&notes));
}

void show_release_notes_page(QTextDocument* target, std::string_view page, const NotesBudget& budget) {
  if (target == nullptr || !loads_nothing(target)) return;
  // A page past the bounds shows as what it is written as. What the page
  // holds is bounded and laid out here as the notes' conversion does it.
  SanitizeLimits limits;
  if (!budget.conversion) limits.parse.reset();
  std::unique_ptr<QTextDocument> notes;
  if (page_within_bounds(page)) notes = import_release_notes_page(page, limits);
  if (!notes || !within(measure_document(*notes))) notes = imported(plain_release_notes_page(page));
  reshape_text(*notes);
  lay_out_within(*notes, NotesLayout::of(*target), budget);
  show_release_notes_document(target, *notes);
}

void valtrice_sparkle_render_release_notes(QTextDocument* document, const char* html) {
  if (html == nullptr) return;
  show_release_notes_page(document, html);
}

}  // namespace update_bridge
