#include "app/platform/paragraph_stack_layout.hpp"

#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace app::platform {
namespace {

QTextFrameFormat root_format(const QTextDocument* doc) { return doc->rootFrame()->frameFormat(); }

// The distance from one line's top to the next: the line's own height
// rounded up, plus the paragraph's added spacing.
double line_pitch(const QTextLine& line, const QTextBlockFormat& format) {
  const double raw = std::ceil(line.ascent() + line.descent() + std::max(line.leading(), 0.0));
  if (format.lineHeightType() == QTextBlockFormat::LineDistanceHeight) return raw + format.lineHeight();
  return raw;
}

// Whether the ranges together cover the first `length` characters.
bool covers_all(QList<QTextLayout::FormatRange> ranges, int length) {
  std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  int reached = 0;
  for (const QTextLayout::FormatRange& r : ranges) {
    if (r.start > reached) return false;
    reached = std::max(reached, r.start + r.length);
  }
  return reached >= length;
}

// Adds the area of the characters [start, start + length) of the paragraph
// to `path`, line by line.
void add_area(QPainterPath& path, const QTextLayout* layout, int start, int length) {
  const QPointF origin = layout->position();
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine line = layout->lineAt(i);
    const int a = std::max(start, line.textStart());
    const int b = std::min(start + length, line.textStart() + line.textLength());
    if (b <= a) continue;
    const double x0 = line.cursorToX(a);
    const double x1 = line.cursorToX(b);
    path.addRect(QRectF(std::min(x0, x1), line.y(), std::abs(x1 - x0), line.height()).translated(origin));
  }
}

// Draws a paragraph whose ranges have temporary colours. QTextLayout would
// skip a coloured range whose area touches one it drew before, so of
// several ranges side by side on a line (a fading chat line) only every
// other one would change colour; here the stored text is drawn around the
// ranges and the ranges' glyphs are drawn in their own colours.
void draw_recoloured(QPainter* painter, const QTextLayout* layout, const QList<QTextLayout::FormatRange>& ranges,
                     const QRectF& clip, int text_length) {
  const QPointF origin = layout->position();
  // A new line fades as a whole: with every character in a range there is
  // no stored text left to draw around them, and clipping it away costs
  // more than the line itself.
  if (covers_all(ranges, text_length)) {
    for (const QTextLayout::FormatRange& range : ranges) {
      painter->setPen(QPen(range.format.foreground(), 0));
      for (const QGlyphRun& run : layout->glyphRuns(range.start, range.length)) painter->drawGlyphRun(origin, run);
    }
    return;
  }
  QPainterPath covered;
  for (const QTextLayout::FormatRange& range : ranges) add_area(covered, layout, range.start, range.length);
  QPainterPath rest;
  rest.addRect(clip);
  painter->save();
  painter->setClipPath(rest.subtracted(covered), Qt::IntersectClip);
  layout->draw(painter, QPointF(0, 0), {}, clip);
  painter->restore();
  for (const QTextLayout::FormatRange& range : ranges) {
    painter->setPen(QPen(range.format.foreground(), 0));
    for (const QGlyphRun& run : layout->glyphRuns(range.start, range.length)) painter->drawGlyphRun(origin, run);
  }
}

}  // namespace

ParagraphStackLayout::ParagraphStackLayout(QTextDocument* document) : QAbstractTextDocumentLayout(document) {}

double ParagraphStackLayout::text_width() const { return document()->pageSize().width(); }

double ParagraphStackLayout::lay_out(const QTextBlock& block, double y) const {
  const QTextFrameFormat root = root_format(document());
  const QTextBlockFormat format = block.blockFormat();
  QTextLayout* layout = block.layout();
  QTextOption option = document()->defaultTextOption();
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(block.textDirection());
  option.setAlignment(QStyle::visualAlignment(block.textDirection(), format.alignment()));
  layout->setTextOption(option);
  const double width =
      std::max(0.0, text_width() - root.leftMargin() - root.rightMargin() - format.leftMargin() - format.rightMargin());
  double line_y = format.topMargin();
  bool first = true;
  layout->beginLayout();
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    const double indent = first ? format.textIndent() : 0;
    line.setLineWidth(std::max(0.0, width - indent));
    line.setPosition(QPointF(format.leftMargin() + indent, line_y));
    line_y += line_pitch(line, format);
    first = false;
  }
  layout->endLayout();
  layout->setPosition(QPointF(root.leftMargin(), y));
  return line_y + format.bottomMargin();
}

double ParagraphStackLayout::bottom_of(const QTextBlock& block) const {
  const QTextLayout* layout = block.layout();
  const QTextBlockFormat format = block.blockFormat();
  if (layout->lineCount() == 0) return layout->position().y();
  const QTextLine last = layout->lineAt(layout->lineCount() - 1);
  return layout->position().y() + last.y() + line_pitch(last, format) + format.bottomMargin();
}

void ParagraphStackLayout::documentChanged(int from, int, int chars_added) {
  QTextDocument* doc = document();
  if (text_width() <= 0) return;
  const double top = root_format(doc).topMargin();
  QTextBlock block = doc->findBlock(from);
  if (!block.isValid()) block = doc->lastBlock();
  QTextBlock end = doc->findBlock(from + chars_added);
  end = end.isValid() ? end.next() : QTextBlock();
  const QTextBlock before = block.previous();
  double y = before.isValid() ? bottom_of(before) : top;
  const double changed_top = y;
  for (; block.isValid() && block != end; block = block.next()) y += lay_out(block, y);
  // The paragraphs after the change keep their lines and only move.
  if (block.isValid()) {
    const double delta = y - block.layout()->position().y();
    for (; block.isValid(); block = block.next()) {
      QTextLayout* layout = block.layout();
      if (layout->lineCount() == 0) {
        y = layout->position().y() + delta;
        for (; block.isValid(); block = block.next()) y += lay_out(block, y);
        break;
      }
      if (delta != 0) layout->setPosition(layout->position() + QPointF(0, delta));
    }
  }
  const double height = bottom_of(doc->lastBlock()) + root_format(doc).bottomMargin();
  if (height != height_) {
    height_ = height;
    emit documentSizeChanged(documentSize());
  }
  emit update(QRectF(0, changed_top, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()));
}

QSizeF ParagraphStackLayout::documentSize() const { return {text_width(), height_}; }

QRectF ParagraphStackLayout::frameBoundingRect(QTextFrame*) const { return {QPointF(0, 0), documentSize()}; }

QRectF ParagraphStackLayout::blockBoundingRect(const QTextBlock& block) const {
  if (!block.isValid()) return {};
  const QPointF at = block.layout()->position();
  return {at, QSizeF(std::max(0.0, text_width() - at.x()), bottom_of(block) - at.y())};
}

QTextBlock ParagraphStackLayout::block_at(double y) const {
  const QTextDocument* doc = document();
  int low = 0;
  int high = doc->blockCount() - 1;
  while (low < high) {
    const int mid = (low + high + 1) / 2;
    if (doc->findBlockByNumber(mid).layout()->position().y() <= y)
      low = mid;
    else
      high = mid - 1;
  }
  return doc->findBlockByNumber(low);
}

void ParagraphStackLayout::set_overrides(std::vector<Recolour> overrides) {
  int from = std::numeric_limits<int>::max();
  int to = -1;
  for (const std::vector<Recolour>* list : {&overrides_, &overrides})
    for (const Recolour& r : *list) {
      from = std::min(from, r.start);
      to = std::max(to, r.end);
    }
  overrides_ = std::move(overrides);
  if (to < from) return;
  const QTextDocument* doc = document();
  const QTextBlock first = doc->findBlock(from);
  QTextBlock last = doc->findBlock(std::max(from, to - 1));
  if (!last.isValid()) last = doc->lastBlock();
  if (!first.isValid()) return;
  const double top = blockBoundingRect(first).top();
  const double bottom = blockBoundingRect(last).bottom();
  emit update(QRectF(0, top, std::numeric_limits<int>::max(), std::max(0.0, bottom - top)));
}

void ParagraphStackLayout::draw(QPainter* painter, const PaintContext& context) {
  const QRectF clip = context.clip.isValid() ? context.clip : QRectF(0, 0, 1e9, 1e9);
  painter->save();
  painter->setPen(context.palette.color(QPalette::Text));
  for (QTextBlock block = block_at(clip.top()); block.isValid(); block = block.next()) {
    QTextLayout* layout = block.layout();
    if (layout->position().y() > clip.bottom()) break;
    const int start = block.position();
    const int end = start + block.length();
    QList<QTextLayout::FormatRange> ranges;
    auto add = [&](int a, int b, const QTextCharFormat& format) {
      a = std::max(a, start);
      b = std::min(b, end);
      if (b > a) ranges.push_back({a - start, b - a, format});
    };
    const Recolour* dim = nullptr;
    for (const Recolour& r : overrides_) {
      if (r.end <= start || r.start >= end) continue;
      if (r.dims) {
        dim = &r;
        continue;
      }
      QTextCharFormat format;
      format.setForeground(r.color);
      add(r.start, r.end, format);
    }
    for (const Selection& s : context.selections) add(s.cursor.selectionStart(), s.cursor.selectionEnd(), s.format);
    const int length = block.length() - 1;
    auto draw_text = [&] {
      if (ranges.isEmpty())
        layout->draw(painter, QPointF(0, 0), {}, clip);
      else
        draw_recoloured(painter, layout, ranges, clip, length);
    };
    if (!dim) {
      draw_text();
    } else if (dim->start <= start && dim->end >= start + length) {
      // A fading line dims as a whole: its text as always, only fainter,
      // which costs no more than drawing it.
      painter->setOpacity(dim->color.alphaF());
      draw_text();
      painter->setOpacity(1);
    } else {
      QPainterPath dimmed;
      add_area(dimmed, layout, std::max(dim->start, start) - start,
               std::min(dim->end, end) - std::max(dim->start, start));
      QPainterPath rest;
      rest.addRect(clip);
      painter->save();
      painter->setClipPath(rest.subtracted(dimmed), Qt::IntersectClip);
      draw_text();
      painter->restore();
      painter->save();
      painter->setClipPath(dimmed, Qt::IntersectClip);
      painter->setOpacity(dim->color.alphaF());
      draw_text();
      painter->restore();
    }
    if (context.cursorPosition >= start && context.cursorPosition < end)
      layout->drawCursor(painter, QPointF(0, 0), context.cursorPosition - start);
  }
  painter->restore();
}

int ParagraphStackLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const {
  const QTextBlock block = block_at(point.y());
  const QTextLayout* layout = block.layout();
  if (!block.isValid() || layout->lineCount() == 0) return accuracy == Qt::ExactHit ? -1 : 0;
  const QPointF at = point - layout->position();
  const QTextBlockFormat format = block.blockFormat();
  int index = layout->lineCount() - 1;
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine line = layout->lineAt(i);
    if (at.y() < line.y() + line_pitch(line, format)) {
      index = i;
      break;
    }
  }
  const QTextLine line = layout->lineAt(index);
  if (accuracy == Qt::ExactHit && !line.naturalTextRect().contains(at)) return -1;
  return block.position() + line.xToCursor(at.x());
}

}  // namespace app::platform
