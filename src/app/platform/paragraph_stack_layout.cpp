#include "app/platform/paragraph_stack_layout.hpp"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace app::platform {

// The picture of a laid-out paragraph, drawn once from its glyphs in
// their stored colours onto a clear image: drawing the paragraph again is
// one image, not a walk over its items, their formats and every glyph. Only
// the most recently drawn paragraphs keep theirs.
struct ParagraphPicture : QTextBlockUserData {
  explicit ParagraphPicture(std::shared_ptr<PictureList> list) : list(std::move(list)) {}
  ~ParagraphPicture() override { forget(); }
  void forget() {
    if (!image.isNull()) list->erase(place);
    image = QImage();
    blank = false;
  }
  std::shared_ptr<PictureList> list;
  PictureList::iterator place;
  QImage image;
  // Nothing to draw (an empty paragraph): no picture, nothing to look up.
  bool blank = false;
  QPointF at;
  QRgb pen = 0;
};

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

// Draws a paragraph whose ranges take other colours (the editor's
// selections). QTextLayout would skip a coloured range whose area touches
// one it drew before, so of several ranges side by side on a line only
// every other one would change colour; here the stored text is drawn
// around the ranges and the ranges' glyphs are drawn in their own colours.
void draw_recoloured(QPainter* painter, const QTextLayout* layout, const QList<QTextLayout::FormatRange>& ranges,
                     const QRectF& clip, int text_length) {
  const QPointF origin = layout->position();
  // A range with a background of its own (the editor's selection) shows it
  // under its glyphs: without it a selection of text already drawn in the
  // selected-text colour would not be seen at all.
  for (const QTextLayout::FormatRange& range : ranges) {
    if (range.format.background().style() == Qt::NoBrush) continue;
    QPainterPath area;
    add_area(area, layout, range.start, range.length);
    painter->fillPath(area, range.format.background());
  }
  // With every character in a range there is no stored text left to draw
  // around them, and clipping it away costs more than the line itself.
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

void forget_picture(const QTextBlock& block) {
  if (auto* picture = static_cast<ParagraphPicture*>(block.userData())) picture->forget();
}

// The paragraph's glyphs in runs of one stored colour (none: the text's
// colour), and the box of their ink in the layout's coordinates.
struct ColouredRun {
  std::optional<QBrush> brush;
  QGlyphRun glyphs;
  bool underline = false;
};
struct ColouredRuns {
  std::vector<ColouredRun> runs;
  QRectF ink;
};

// Draws the run's glyphs and, for a link, its underline: glyph runs carry
// no decoration of their own.
void draw_run(QPainter& painter, QPointF origin, const ColouredRun& run) {
  painter.drawGlyphRun(origin, run.glyphs);
  const QList<QPointF> positions = run.glyphs.positions();
  if (!run.underline || positions.isEmpty()) return;
  const QRawFont font = run.glyphs.rawFont();
  const QRectF box = run.glyphs.boundingRect();
  const double thickness = std::max(1.0, std::round(font.lineThickness()));
  const double y = std::round(positions.first().y() + font.underlinePosition()) + thickness / 2;
  QPen pen = painter.pen();
  pen.setWidthF(thickness);
  pen.setCapStyle(Qt::FlatCap);
  painter.save();
  painter.setPen(pen);
  painter.drawLine(QLineF(box.left(), y, box.right(), y).translated(origin));
  painter.restore();
}

ColouredRuns coloured_runs(const QTextBlock& block) {
  ColouredRuns out;
  const QTextLayout* layout = block.layout();
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    const QTextCharFormat format = fragment.charFormat();
    std::optional<QBrush> brush;
    if (format.hasProperty(QTextFormat::ForegroundBrush)) brush = format.foreground();
    for (QGlyphRun& run : layout->glyphRuns(fragment.position() - block.position(), fragment.length())) {
      out.ink |= run.boundingRect();
      out.runs.push_back({brush, std::move(run), format.fontUnderline()});
    }
  }
  return out;
}

}  // namespace

// Draws the paragraph in its stored colours, as its layout would.
void ParagraphStackLayout::draw_paragraph(QPainter* painter, QTextBlock block) {
  auto* picture = static_cast<ParagraphPicture*>(block.userData());
  if (!picture) {
    picture = new ParagraphPicture(pictures_);
    block.setUserData(picture);  // the block owns it
  }
  if (picture->blank) return;
  const QPen text_pen = painter->pen();
  const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1;
  if (picture->image.isNull() || picture->pen != text_pen.color().rgba() ||
      picture->image.devicePixelRatio() != ratio) {
    picture->forget();
    const QTextLayout* layout = block.layout();
    // Just the glyphs' ink, which may reach past the lines (tall marks):
    // a short line's picture is short, and cheap to draw.
    const ColouredRuns runs = coloured_runs(block);
    if (runs.ink.isEmpty()) {
      picture->blank = true;
      return;
    }
    // As tall as the lines too, for underlines drawn beneath the glyphs.
    const QRectF ink = runs.ink | QRectF(runs.ink.left(), 0, runs.ink.width(), height_of(block));
    const QRect pixels = ink.translated(layout->position()).toAlignedRect().adjusted(-1, -1, 1, 1);
    QImage image(pixels.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
      QPainter on(&image);
      on.setRenderHints(painter->renderHints());
      on.translate(-pixels.topLeft());
      for (const ColouredRun& run : runs.runs) {
        on.setPen(run.brush ? QPen(*run.brush, 0) : text_pen);
        draw_run(on, layout->position(), run);
      }
    }
    picture->image = std::move(image);
    // Kept from the paragraph's place: paragraphs move as others come and go.
    picture->at = QPointF(pixels.topLeft()) - layout->position();
    picture->pen = text_pen.color().rgba();
    picture->place = pictures_->insert(pictures_->end(), picture);
    while (pictures_->size() > kMostPictures) pictures_->front()->forget();
  } else {
    pictures_->splice(pictures_->end(), *pictures_, picture->place);
  }
  painter->drawImage(block.layout()->position() + picture->at, picture->image);
}

ParagraphStackLayout::ParagraphStackLayout(QTextDocument* document)
    : QAbstractTextDocumentLayout(document), pictures_(std::make_shared<PictureList>()) {}

double ParagraphStackLayout::text_width() const { return document()->pageSize().width(); }

bool ParagraphStackLayout::laid_out(const QTextBlock& block) { return block.layout()->lineCount() > 0; }

double ParagraphStackLayout::lay_out(const QTextBlock& block, double y) {
  const QTextFrameFormat root = root_format(document());
  const QTextBlockFormat format = block.blockFormat();
  QTextLayout* layout = block.layout();
  QTextOption option = document()->defaultTextOption();
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(block.textDirection());
  option.setAlignment(QStyle::visualAlignment(block.textDirection(), format.alignment()));
  layout->setTextOption(option);
  // The shaped glyphs stay with the paragraph: drawing it, and laying it
  // out again at another width, then shapes nothing.
  layout->setCacheEnabled(true);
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
  forget_picture(block);
  ++laid_out_count_;
  return line_y + format.bottomMargin();
}

double ParagraphStackLayout::estimate(const QTextBlock& block) const {
  const QTextDocument* doc = document();
  if (estimate_width_ != text_width()) {
    const QFontMetricsF metrics(doc->defaultFont());
    char_width_ = std::max(1.0, metrics.averageCharWidth());
    pitch_ = std::ceil(metrics.ascent() + metrics.descent() + std::max(metrics.leading(), 0.0));
    estimate_width_ = text_width();
  }
  const QTextFrameFormat root = root_format(doc);
  const QTextBlockFormat format = block.blockFormat();
  const double width =
      std::max(1.0, text_width() - root.leftMargin() - root.rightMargin() - format.leftMargin() - format.rightMargin());
  const double lines = std::max(1.0, std::ceil(double(block.length() - 1) * char_width_ / width));
  const double pitch =
      pitch_ + (format.lineHeightType() == QTextBlockFormat::LineDistanceHeight ? format.lineHeight() : 0);
  return format.topMargin() + lines * pitch + format.bottomMargin();
}

double ParagraphStackLayout::height_of(const QTextBlock& block) const {
  const QTextLayout* layout = block.layout();
  if (layout->lineCount() == 0) return estimate(block);
  const QTextBlockFormat format = block.blockFormat();
  const QTextLine last = layout->lineAt(layout->lineCount() - 1);
  return last.y() + line_pitch(last, format) + format.bottomMargin();
}

double ParagraphStackLayout::bottom_of(const QTextBlock& block) const {
  return block.layout()->position().y() + height_of(block);
}

void ParagraphStackLayout::shift(QTextBlock block, double dy) {
  if (dy == 0) return;
  for (; block.isValid(); block = block.next()) {
    QTextLayout* layout = block.layout();
    layout->setPosition(layout->position() + QPointF(0, dy));
  }
}

void ParagraphStackLayout::set_height(double height) {
  if (height == height_) return;
  height_ = height;
  if (!drawing_) {
    emit documentSizeChanged(documentSize());
    return;
  }
  // Not while the text is drawn: the view would change size in its own
  // paint event.
  QMetaObject::invokeMethod(
      this, [this] { emit documentSizeChanged(documentSize()); }, Qt::QueuedConnection);
}

void ParagraphStackLayout::documentChanged(int from, int, int chars_added) {
  QTextDocument* doc = document();
  if (text_width() <= 0) return;
  // The whole text (a new width or font): the estimate is measured again.
  if (from == 0 && chars_added >= doc->characterCount()) estimate_width_ = -1;
  const QTextFrameFormat root = root_format(doc);
  QTextBlock block = doc->findBlock(from);
  if (!block.isValid()) block = doc->lastBlock();
  QTextBlock end = doc->findBlock(from + chars_added);
  end = end.isValid() ? end.next() : QTextBlock();
  const QTextBlock before = block.previous();
  double y = before.isValid() ? bottom_of(before) : root.topMargin();
  const double changed_top = y;
  // The paragraphs changed are placed, not laid out: the view lays out
  // those it shows.
  for (; block.isValid() && block != end; block = block.next()) {
    QTextLayout* layout = block.layout();
    layout->clearLayout();
    layout->setPosition(QPointF(root.leftMargin(), y));
    y += estimate(block);
  }
  // The paragraphs after the change keep their lines and only move.
  if (block.isValid()) shift(block, y - block.layout()->position().y());
  set_height(bottom_of(doc->lastBlock()) + root.bottomMargin());
  emit update(QRectF(0, changed_top, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()));
}

int ParagraphStackLayout::lay_out_range(double top, double bottom) {
  QTextDocument* doc = document();
  if (text_width() <= 0 || doc->isEmpty()) return 0;
  int count = 0;
  double moved = 0;
  double first_top = std::numeric_limits<double>::max();
  QTextBlock block = block_at(top);
  for (; block.isValid(); block = block.next()) {
    QTextLayout* layout = block.layout();
    if (moved != 0) layout->setPosition(layout->position() + QPointF(0, moved));
    const double y = layout->position().y();
    if (y >= bottom) {
      block = block.next();
      break;
    }
    if (laid_out(block)) continue;
    const double estimated = estimate(block);
    if (y + estimated <= top) continue;
    moved += lay_out(block, y) - estimated;
    first_top = std::min(first_top, y);
    ++count;
  }
  shift(block, moved);
  if (count == 0) return 0;
  set_height(bottom_of(doc->lastBlock()) + root_format(doc).bottomMargin());
  if (!drawing_) emit update(QRectF(0, first_top, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()));
  return count;
}

QTextBlock ParagraphStackLayout::first_laid_out(double top, double bottom) const {
  for (QTextBlock block = block_at(top); block.isValid(); block = block.next()) {
    const double y = block.layout()->position().y();
    if (y >= bottom) break;
    if (laid_out(block) && bottom_of(block) > top) return block;
  }
  return {};
}

QSizeF ParagraphStackLayout::documentSize() const { return {text_width(), height_}; }

QRectF ParagraphStackLayout::frameBoundingRect(QTextFrame*) const { return {QPointF(0, 0), documentSize()}; }

QRectF ParagraphStackLayout::blockBoundingRect(const QTextBlock& block) const {
  if (!block.isValid()) return {};
  const QPointF at = block.layout()->position();
  return {at, QSizeF(std::max(0.0, text_width() - at.x()), height_of(block))};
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

void ParagraphStackLayout::set_overrides(std::vector<Dimming> overrides) {
  int from = std::numeric_limits<int>::max();
  int to = -1;
  for (const std::vector<Dimming>* list : {&overrides_, &overrides})
    for (const Dimming& r : *list) {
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
  // The view lays out what it shows before it is drawn; whatever it did not
  // is laid out here, as it is about to be seen.
  drawing_ = true;
  lay_out_range(clip.top(), clip.bottom());
  drawing_ = false;
  painter->save();
  painter->setPen(context.palette.color(QPalette::Text));
  for (QTextBlock block = block_at(clip.top()); block.isValid(); block = block.next()) {
    QTextLayout* layout = block.layout();
    if (layout->position().y() > clip.bottom()) break;
    if (!laid_out(block)) continue;
    const int start = block.position();
    const int end = start + block.length();
    QList<QTextLayout::FormatRange> ranges;
    auto add = [&](int a, int b, const QTextCharFormat& format) {
      a = std::max(a, start);
      b = std::min(b, end);
      if (b > a) ranges.push_back({a - start, b - a, format});
    };
    const Dimming* dim = nullptr;
    for (const Dimming& r : overrides_)
      if (r.end > start && r.start < end) dim = &r;
    for (const Selection& s : context.selections) add(s.cursor.selectionStart(), s.cursor.selectionEnd(), s.format);
    const int length = block.length() - 1;
    auto draw_text = [&] {
      if (ranges.isEmpty())
        draw_paragraph(painter, block);
      else
        draw_recoloured(painter, layout, ranges, clip, length);
    };
    if (!dim) {
      draw_text();
    } else if (dim->start <= start && dim->end >= start + length) {
      // A line just arrived is wholly faded out: nothing to draw yet.
      if (dim->opacity <= 0 && context.selections.isEmpty()) continue;
      // A fading line dims as a whole: its text as always, only fainter,
      // which costs no more than drawing it.
      painter->setOpacity(dim->opacity);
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
      painter->setOpacity(dim->opacity);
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
  if (!block.isValid()) return accuracy == Qt::ExactHit ? -1 : 0;
  const QTextLayout* layout = block.layout();
  // Not laid out: the paragraph has not been seen, so only its start.
  if (layout->lineCount() == 0) return accuracy == Qt::ExactHit ? -1 : block.position();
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
