#include "update_bridge/notes/cuts.hpp"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace update_bridge {
namespace {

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

}  // namespace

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

void append_ellipsis(QTextCursor& cursor) {
  const QTextBlock block = cursor.block();
  // The block that joined the parts of a table, of no height, shows the
  // ellipsis as a paragraph would.
  if (QTextBlockFormat format = block.blockFormat();
      format.lineHeightType() == QTextBlockFormat::FixedHeight && format.lineHeight() == 0) {
    format.setLineHeight(5, QTextBlockFormat::LineDistanceHeight);
    format.setBottomMargin(14);
    cursor.setBlockFormat(format);
  }
  if (std::size_t(block.length()) > TextBounds{}.block_characters) {
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, block.text());
    clusters.toEnd();
    cursor.setPosition(block.position() + int(clusters.toPreviousBoundary()), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
  cursor.insertText(QStringLiteral("\u2026"), block.charFormat());
}

void keep_rows(QTextDocument& document, QTextTable& table, int rows) {
  table.removeRows(rows, table.rows() - rows);
  QTextCursor rest(&document);
  rest.setPosition(table.lastPosition() + 1);
  rest.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  rest.removeSelectedText();
}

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
    // Qt lays a table's cells out three times: each change there counts
    // three.
    const std::size_t passes = qobject_cast<QTextTable*>(document.frameAt(block.position())) ? 3 : 1;
    changes += passes * direction_changes(block, (bound - changes) / passes, &past);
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

}  // namespace update_bridge
