#include "update_bridge/notes/layout.hpp"

#include <time.h>

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>

#include "update_bridge/notes/cuts.hpp"

namespace update_bridge {
namespace {

// The converting thread's processor time as `layout` reads it, a failed
// reading replaced by the monotonic clock, which goes on from the last
// reading made: intervals stay intervals of one clock, and a replaced one
// is no shorter than the processor time it stands for.
class LayoutClock {
 public:
  explicit LayoutClock(const NotesLayout& layout) : layout_(layout) {}

  std::chrono::nanoseconds now() {
    if (!failed_) {
      const std::optional<std::chrono::nanoseconds> read = layout_.clock ? layout_.clock() : thread_processor_time();
      if (read && *read >= last_) return last_ = *read;
      failed_ = true;
      offset_ = last_ - monotonic();
    }
    return last_ = std::max(last_, monotonic() + offset_);
  }

 private:
  static std::chrono::nanoseconds monotonic() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }

  const NotesLayout& layout_;
  bool failed_ = false;
  std::chrono::nanoseconds last_{0};
  std::chrono::nanoseconds offset_{0};
};

// The note of reference: a paragraph and a list of changes, some 1,500
// characters of text, all in one font.
QString reference_page() {
  QString html = QStringLiteral(
      "<p>This release makes joining channels faster and fixes the roster when many members join at once.</p><ul>");
  for (int i = 0; i < 16; ++i) {
    html += QStringLiteral(
                "<li>Messages sent while reconnecting are no longer lost, and friends show up at once (%1).</li>")
                .arg(2000 + i);
  }
  return html + QStringLiteral("</ul>");
}

// The font the reference is drawn in: the view's, in the one family Qt
// takes for it, with no fallback, as the notes' own text is drawn
// (fonts.hpp), so that it loads nothing the notes do not; and never one
// the notes chose, which would let them set their own budget.
QFont reference_font(const NotesLayout& layout) {
  QFont font = layout.font;
  font.setFamilies({QFontInfo(layout.font).family()});
  font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoFontMerging));
  return font;
}

// What laying out the note of reference costs the calling thread now, as
// `clock` reads it, in `font`: the middle of three layouts, after one that
// loads what the font draws.
std::chrono::nanoseconds reference_cost(const NotesLayout& layout, const QFont& font, LayoutClock& clock) {
  QTextDocument reference;
  reference.setUndoRedoEnabled(false);
  reference.setDefaultFont(font);
  reference.setDefaultTextOption(layout.wrapping);
  reference.setHtml(reference_page());
  reference.rootFrame()->setFrameFormat(layout.frame);
  reference.setTextWidth(layout.width);
  std::array<std::chrono::nanoseconds, 4> costs{};
  for (std::chrono::nanoseconds& cost : costs) {
    const std::chrono::nanoseconds start = clock.now();
    reference.markContentsDirty(0, reference.characterCount());
    (void)reference.documentLayout()->documentSize();
    cost = clock.now() - start;
  }
  std::sort(costs.begin() + 1, costs.end());
  return costs[2];
}

// A part of the notes laid out at once gathers blocks up to a block's
// characters (TextBounds), and a few hundred blocks at most: each part
// has Qt walk the blocks laid out since its last point of reference
// (every 2,000 pixels of height).
constexpr std::size_t kPartBlocks = 256;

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

}  // namespace

std::optional<std::chrono::nanoseconds> thread_processor_time() {
  timespec t{};
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return std::nullopt;
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

NotesLayout NotesLayout::of(const QTextDocument& view) {
  return {view.defaultFont(), view.textWidth(), view.rootFrame()->frameFormat(), view.defaultTextOption()};
}

// Given a width, Qt lays a document out up to a point of reference every
// 2,000 pixels of height, and some blocks beyond, whatever it is asked: too
// coarse for a budget. So every block is hidden first, which Qt lays out
// as nothing, and the notes are shown a part at a time (a table's part
// whole), Qt laying out each part where it is as it is shown. Where the
// budget left would not cover a part as costly as the costliest so far and
// the block that then ends the notes laid out again, no costlier, the notes
// end (end_laid_out()); where a part laid out passed the budget all the
// same, they end before it. The first part is kept in any case.
Laid lay_out(QTextDocument& notes, const NotesLayout& layout, const StillWanted& wanted) {
  if (layout.width < 0) return Laid::Whole;
  LayoutClock clock(layout);
  // No budget, or none at all, needs no reference.
  const bool measured = layout.budget > 0 && layout.budget < kUnboundedLayout;
  const std::chrono::nanoseconds reference =
      measured ? reference_cost(layout, reference_font(layout), clock) : std::chrono::nanoseconds(1);
  // A budget past what the clock can count is none.
  const double allowed = layout.budget * double(reference.count());
  const std::chrono::nanoseconds budget = allowed < double(std::chrono::nanoseconds::max().count() / 4)
                                              ? std::chrono::nanoseconds(std::int64_t(allowed))
                                              : std::chrono::nanoseconds::max() / 4;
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
  const std::chrono::nanoseconds started = clock.now();
  for (bool first = true; !item.atEnd(); first = false) {
    const std::chrono::nanoseconds part_start = clock.now();
    if (!first && part_start - started + 2 * costliest > budget) {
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
    const std::chrono::nanoseconds part_end = clock.now();
    costliest = std::max(costliest, part_end - part_start);
    // A part far costlier than those before it (cheap paragraphs, then one
    // of colour glyphs) overran the budget: it goes, which costs only the
    // block before it laid out again, instead of that block and the part.
    if (!first && part_end - started > budget) {
      end_laid_out(notes, part);
      return Laid::Cut;
    }
  }
  return Laid::Whole;
}

}  // namespace update_bridge
