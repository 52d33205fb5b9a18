#include "update_bridge/notes/reshape.hpp"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <optional>
#include <utility>
#include <vector>

namespace update_bridge {
namespace {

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

// Whether `c` is part of a word: a letter, a digit, a mark or "_", as an
// identifier in code is written.
bool word_character(QChar c) { return c.isLetterOrNumber() || c.isMark() || c == u'_'; }

// Where `text` splits into parts of at most `units`: each after its last
// line break in the second half of the bound, else its last blank there,
// else where a line may break there, else between a word and what is not
// one there (code without blanks splits between its tokens, not inside
// one), else between clusters at the bound. The clusters and the places a
// line may break are found once, over the whole text: finding them takes
// a dictionary's walk of all of it for Thai and other text without blanks.
std::vector<qsizetype> split_points(const QString& text, qsizetype units) {
  std::vector<qsizetype> points;
  std::optional<QTextBoundaryFinder> clusters;
  std::optional<QTextBoundaryFinder> lines;
  for (qsizetype from = 0; text.size() - from > units;) {
    const qsizetype end = from + units;
    const qsizetype half = from + units / 2;
    qsizetype at = -1;
    for (qsizetype i = end; i > half && at < 0; --i) {
      if (text[i - 1] == QChar::LineSeparator) at = i;
    }
    for (qsizetype i = end; i > half && at < 0; --i) {
      if (text[i - 1].isSpace()) at = i;
    }
    if (at < 0) {
      if (!lines) lines.emplace(QTextBoundaryFinder::Line, text);
      if (!clusters) clusters.emplace(QTextBoundaryFinder::Grapheme, text);
      for (qsizetype i = end; i > half && at < 0; --i) {
        lines->setPosition(i);
        if (lines->isAtBoundary()) at = i;
      }
      for (qsizetype i = end; i > half && at < 0; --i) {
        clusters->setPosition(i);
        if (clusters->isAtBoundary() && !(word_character(text[i - 1]) && word_character(text[i]))) at = i;
      }
    }
    if (at < 0) {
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

}  // namespace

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

}  // namespace update_bridge
