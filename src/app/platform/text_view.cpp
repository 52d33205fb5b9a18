#include "app/platform/text_view.hpp"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/platform/document_pane.hpp"
#include "app/platform/paragraph_stack_layout.hpp"
#include "app/platform/plain_text.hpp"
#include "app/platform/scroll_view.hpp"

namespace app::platform {
namespace {

// A document that never reaches outside itself for a resource. Qt would
// read a local file named by an image or style sheet of imported HTML
// (an image even when this function gives nothing back), so images get an
// empty picture instead.
class SelfContainedDocument : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  QVariant loadResource(int type, const QUrl&) override {
    if (type == QTextDocument::ImageResource) {
      QImage empty(1, 1, QImage::Format_ARGB32_Premultiplied);
      empty.fill(Qt::transparent);
      return empty;
    }
    return {};
  }
};

// The editor of a text view. What is copied is the text as shown: the
// marks that isolate each run for drawing stay behind (in a paste they
// would be characters the reader never saw).
class ShownTextEdit : public QTextEdit {
 public:
  using QTextEdit::QTextEdit;

 protected:
  QMimeData* createMimeDataFromSelection() const override {
    const QTextDocumentFragment selected = textCursor().selection();
    auto* data = new QMimeData;
    data->setText(without_isolates(selected.toPlainText()));
    data->setHtml(without_isolates(selected.toHtml()));
    return data;
  }
};

}  // namespace

// A range of the text drawn fainter. Plain positions rather than text
// cursors: every cursor alive in a document is moved on every edit, which
// made each appended line pay for every fading one.
struct TextView::Override {
  TextRange range;
  double opacity = 1;
};

TextView::TextView(Rect frame) : View(frame), edit_(new ShownTextEdit(this)), min_height_(frame.height) {
  edit_->setReadOnly(true);
  // Selected with the pointer and copied with the keys, but with no caret:
  // keyboard selection would show one wherever the text was clicked, and
  // it would ride along with every line added.
  edit_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  edit_->setFrameShape(QFrame::NoFrame);
  edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit_->setGeometry(0, 0, width(), height());
  laid_out_width_ = frame.width;
  use_document(false);
}

void TextView::use_document(bool rich) {
  remove_temporary_colors();
  if (shown_) {
    pane_->hide();
    pane_->set_document(nullptr);
    shown_.reset();
    edit_->show();
  }
  // The editor deletes the document it made itself; ours it leaves.
  QTextDocument* old = edit_->document();
  if (old && old->parent() != edit_) old = nullptr;
  auto* doc = new SelfContainedDocument(edit_);
  doc->setUndoRedoEnabled(false);
  // Entries get the layout that moves paragraphs instead of laying them
  // out again; imported HTML (lists, tables) needs Qt's own.
  if (!rich) doc->setDocumentLayout(new ParagraphStackLayout(doc));
  edit_->setDocument(doc);
  delete old;
  doc->setTextWidth(width());
  rich_ = rich;
  // The editor lays the text out again by itself (when it is first shown,
  // for one); the view's height follows.
  QObject::connect(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] {
    if (batched_)
      fit_pending_ = true;
    else
      fit_height();
  });
}

TextView::~TextView() = default;

QTextDocument* TextView::document() const { return shown_ ? shown_.get() : edit_->document(); }

QString TextView::plain_text() const { return shown_ ? shown_->toPlainText() : without_isolates(edit_->toPlainText()); }

void TextView::set_attributed_text(const AttributedString& s) {
  set_entries(s.length() > 0 ? std::vector<AttributedString>{s} : std::vector<AttributedString>{});
}

void TextView::set_entries(const std::vector<AttributedString>& entries) {
  remove_temporary_colors();
  if (rich_) use_document(false);
  QTextDocument* doc = document();
  doc->clear();
  apply_inset();
  entries_.clear();
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  for (const AttributedString& e : entries) {
    const qsizetype start = cursor.position();
    e.insert_at(cursor, formats_);
    entries_.push_back(cursor.position() - start);
  }
  cursor.endEditBlock();
  length_ = doc->characterCount() - 1;
  fit_height();
  lay_out_visible();
}

TextRange TextView::append(const AttributedString& entry) {
  const std::vector<TextRange> ranges = append(std::vector<AttributedString>{entry});
  return ranges.front();
}

std::vector<TextRange> TextView::append(const std::vector<AttributedString>& entries) {
  if (rich_) {
    use_document(false);
    apply_inset();
    entries_.clear();
    length_ = 0;
  }
  std::vector<TextRange> ranges;
  ranges.reserve(entries.size());
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  // A selection that reaches the end (all of the text, after Ctrl+A) would
  // take in what is added there: the reader's selection stays what they
  // chose.
  const QTextCursor chosen = edit_->textCursor();
  const bool chosen_to_end =
      chosen.hasSelection() && (chosen.anchor() == cursor.position() || chosen.position() == cursor.position());
  const int anchor = chosen.anchor();
  const int position = chosen.position();
  cursor.beginEditBlock();
  for (const AttributedString& entry : entries) {
    const qsizetype start = cursor.position();
    entry.insert_at(cursor, formats_);
    // Measured in the document: Qt turns "\r\n" into one line break.
    const TextRange range{start, cursor.position() - start};
    entries_.push_back(range.length);
    length_ += range.length;
    ranges.push_back(range);
  }
  cursor.endEditBlock();
  if (chosen_to_end) {
    QTextCursor kept = edit_->textCursor();
    kept.setPosition(anchor);
    kept.setPosition(position, QTextCursor::KeepAnchor);
    // The editor scrolls to a cursor it is given; scrolling is the scroll
    // view's.
    QScrollBar* bar = edit_->verticalScrollBar();
    const int scrolled = bar->value();
    edit_->setTextCursor(kept);
    bar->setValue(scrolled);
  }
  if (batched_) {
    fit_pending_ = true;
    layout_pending_ = true;
  } else {
    fit_height();
    lay_out_visible();
  }
  return ranges;
}

void TextView::remove_first_entries(int count) {
  count = std::min(count, int(entries_.size()));
  if (count <= 0) return;
  qsizetype cut = 0;
  for (int i = 0; i < count; ++i) cut += entries_[std::size_t(i)];
  QTextCursor cursor(document());
  cursor.setPosition(0);
  cursor.setPosition(int(cut), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  entries_.erase(entries_.begin(), entries_.begin() + count);
  length_ -= cut;
  // Temporary opacities stay on their text: ranges move up with it, and what
  // was cut goes.
  const bool recoloured = !overrides_.empty();
  for (Override& o : overrides_) {
    const qsizetype start = std::max<qsizetype>(o.range.start - cut, 0);
    const qsizetype end = std::max<qsizetype>(o.range.end() - cut, 0);
    o.range = {start, end - start};
  }
  std::erase_if(overrides_, [](const Override& o) { return o.range.length == 0; });
  if (recoloured) apply_overrides();
  if (batched_) {
    fit_pending_ = true;
    layout_pending_ = true;
  } else {
    fit_height();
    lay_out_visible();
  }
}

void TextView::set_html(const QString& html) {
  use_document(true);
  document()->setHtml(html);
  apply_inset();
  length_ = document()->characterCount() - 1;
  entries_.clear();
  if (length_ > 0) entries_.push_back(length_);
  fit_height();
}

void TextView::show_document(std::unique_ptr<QTextDocument> document) {
  // The editor's own text goes, and the editor with it.
  use_document(true);
  if (pane_ == nullptr) pane_ = new DocumentPane(this);
  shown_ = std::move(document);
  pane_->setPalette(edit_->palette());
  pane_->setGeometry(0, 0, width(), height());
  pane_->set_document(shown_.get());
  edit_->hide();
  pane_->show();
  length_ = shown_->characterCount() - 1;
  entries_.clear();
  if (length_ > 0) entries_.push_back(length_);
  QObject::connect(shown_->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                   [this] { fit_height(); });
  // Laid out for another width, it is laid out again for this one.
  if (shown_->pageSize().width() != width()) shown_->setTextWidth(width());
  fit_height();
}

std::vector<std::pair<TextRange, Color>> TextView::color_runs(TextRange range) const {
  std::vector<std::pair<TextRange, Color>> out;
  const QTextDocument* doc = document();
  for (QTextBlock b = doc->findBlock(int(range.start)); b.isValid() && b.position() < range.end(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      const qsizetype from = std::max<qsizetype>(f.position(), range.start);
      const qsizetype to = std::min<qsizetype>(f.position() + f.length(), range.end());
      if (to <= from) continue;
      const QColor q = f.charFormat().foreground().color();
      const Color c{q.redF(), q.greenF(), q.blueF(), q.alphaF()};
      if (!out.empty() && out.back().second == c && out.back().first.end() == from)
        out.back().first.length += to - from;
      else
        out.push_back({{from, to - from}, c});
    }
  }
  return out;
}

void TextView::set_temporary_opacities(const std::vector<std::pair<TextRange, double>>& opacities) {
  if (overrides_.empty() && opacities.empty()) return;
  overrides_.clear();
  overrides_.reserve(opacities.size());
  for (const auto& [range, alpha] : opacities) overrides_.push_back({range, alpha});
  apply_overrides();
}

void TextView::remove_temporary_colors() {
  if (overrides_.empty()) return;
  overrides_.clear();
  apply_overrides();
}

void TextView::apply_overrides() {
  // Entries' own layout draws the opacities itself and repaints only the
  // paragraphs they touch: many fading lines cost one update, not two
  // measured rectangles each. Imported HTML never fades.
  auto* stack = dynamic_cast<ParagraphStackLayout*>(document()->documentLayout());
  if (!stack) return;
  std::vector<ParagraphStackLayout::Dimming> dimmings;
  dimmings.reserve(overrides_.size());
  for (const Override& o : overrides_) dimmings.push_back({int(o.range.start), int(o.range.end()), o.opacity});
  stack->set_overrides(std::move(dimmings));
}

std::optional<TextHit> TextView::hit_test(Point p) const {
  if (length_ == 0) return std::nullopt;
  // The editor fills the view at its origin and never scrolls, so the
  // view's flipped coordinates are the document's.
  const QPointF at(p.x, p.y);
  const QTextDocument* doc = document();
  const int near = doc->documentLayout()->hitTest(at, Qt::FuzzyHit);
  if (near < 0) return std::nullopt;
  const QTextBlock block = doc->findBlock(near);
  const QTextLayout* layout = block.layout();
  if (!layout) return std::nullopt;
  const QPointF origin = doc->documentLayout()->blockBoundingRect(block).topLeft();
  const QPointF in_block = at - origin;
  QTextLine line;
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine l = layout->lineAt(i);
    if (in_block.y() >= l.y() && in_block.y() < l.y() + l.height()) line = l;
  }
  if (!line.isValid()) return std::nullopt;
  const int column = line.xToCursor(in_block.x(), QTextLine::CursorOnCharacter);
  const qsizetype position = block.position() + column;

  // The fragments of equal handle around the character make the run.
  std::vector<QTextFragment> fragments;
  for (auto it = block.begin(); !it.atEnd(); ++it) fragments.push_back(it.fragment());
  auto handle_of = [](const QTextFragment& f) { return f.charFormat().property(kUserHandleProperty).toString(); };
  auto hit = std::find_if(fragments.begin(), fragments.end(), [&](const QTextFragment& f) {
    return f.position() <= position && position < f.position() + f.length();
  });
  if (hit == fragments.end()) return std::nullopt;
  const QString handle = handle_of(*hit);
  auto first = hit;
  while (first != fragments.begin() && handle_of(*std::prev(first)) == handle) --first;
  auto last = hit;
  while (std::next(last) != fragments.end() && handle_of(*std::next(last)) == handle) ++last;
  const TextRange run{first->position(), last->position() + last->length() - first->position()};

  QRectF box;
  const int from = int(run.start - block.position());
  const int to = int(run.end() - block.position());
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine l = layout->lineAt(i);
    const int a = std::max(from, l.textStart());
    const int b = std::min(to, l.textStart() + l.textLength());
    if (b <= a) continue;
    const double x0 = l.cursorToX(a);
    const double x1 = l.cursorToX(b);
    box |= QRectF(std::min(x0, x1), l.y(), std::abs(x1 - x0), l.height());
  }
  box.translate(origin);
  if (!(at.x() >= box.left() && at.x() < box.right() && at.y() >= box.top() && at.y() < box.bottom()))
    return std::nullopt;
  return TextHit{position, run, {box.x(), box.y(), box.width(), box.height()}, handle};
}

void TextView::set_text_container_inset(Size inset) {
  inset_ = inset;
  apply_inset();
  fit_height();
  lay_out_visible();
}

void TextView::apply_inset() {
  QTextFrameFormat f = document()->rootFrame()->frameFormat();
  if (f.leftMargin() == inset_.width && f.rightMargin() == inset_.width && f.topMargin() == inset_.height &&
      f.bottomMargin() == inset_.height)
    return;
  // A new frame format lays the whole text out again: set it before the
  // text goes in.
  f.setLeftMargin(inset_.width);
  f.setRightMargin(inset_.width);
  f.setTopMargin(inset_.height);
  f.setBottomMargin(inset_.height);
  document()->rootFrame()->setFrameFormat(f);
}

void TextView::set_background(Color c) {
  background_ = c;
  QPalette pal = edit_->palette();
  pal.setColor(QPalette::Base, c.qt());
  edit_->setPalette(pal);
  backdrop_changed();
}

void TextView::set_caches_backdrop(bool on) {
  caches_backdrop_ = on;
  QWidget* viewport = edit_->viewport();
  viewport->setAutoFillBackground(!on);
  // Opaque up to the scroll view, which the text covers: Qt then draws
  // nothing beneath it, and the view draws all of it.
  auto* scroll = enclosing<ScrollView>();
  for (QWidget* w = viewport; w; w = w->parentWidget()) {
    w->setAttribute(Qt::WA_OpaquePaintEvent, on);
    if (w == scroll || !scroll) break;
  }
  if (on)
    viewport->installEventFilter(this);
  else
    viewport->removeEventFilter(this);
  backdrop_changed();
}

void TextView::backdrop_changed() {
  backdrop_ = QPixmap();
  backdrop_area_ = QRect();
  if (caches_backdrop_) edit_->viewport()->update();
}

QRect TextView::shown_in_window() const {
  const Rect shown = visible_rect();
  const QRect here(int(std::floor(shown.x)), int(std::floor(shown.y)), int(std::ceil(shown.width)),
                   int(std::ceil(shown.height)));
  return here.translated(mapTo(window(), QPoint(0, 0)));
}

QPixmap TextView::take_backdrop(QRect area, qreal ratio) const {
  QPixmap picture(area.size() * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  QWidget* root = window();
  // Each ancestor's own drawing and, under the branch that leads here, its
  // other children, bottom first: what the window draws beneath the view.
  std::vector<const QWidget*> chain;
  for (const QWidget* w = this; w; w = w->parentWidget()) {
    chain.push_back(w);
    if (w == root) break;
  }
  std::reverse(chain.begin(), chain.end());
  // Renders `part` of widget `w` (in its own coordinates) where it lies.
  const auto render = [&](const QWidget* w, QWidget::RenderFlags flags) {
    const QPoint at = w->mapTo(root, QPoint(0, 0));
    const QRect part = area.translated(-at) & w->rect();
    if (part.isEmpty()) return;
    const_cast<QWidget*>(w)->render(&painter, part.topLeft() + at - area.topLeft(), QRegion(part), flags);
  };
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    const QWidget* ancestor = chain[i];
    render(ancestor, i == 0 ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    for (const QObject* child : ancestor->children()) {
      if (child == chain[i + 1]) break;
      const auto* below = qobject_cast<const QWidget*>(child);
      if (below && below->isVisible() && !below->isWindow()) render(below, QWidget::DrawChildren);
    }
  }
  painter.fillRect(QRect(QPoint(0, 0), area.size()), background_.qt());
  return picture;
}

bool TextView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint && caches_backdrop_ && watched == edit_->viewport()) {
    const QRect area = shown_in_window();
    const qreal ratio = devicePixelRatioF();
    if (area != backdrop_area_ || backdrop_.devicePixelRatio() != ratio || backdrop_.isNull()) {
      backdrop_ = area.isEmpty() ? QPixmap() : take_backdrop(area, ratio);
      backdrop_area_ = area;
    }
    QWidget* viewport = edit_->viewport();
    QPainter painter(viewport);
    painter.setClipRegion(static_cast<QPaintEvent*>(event)->region());
    if (!backdrop_.isNull()) painter.drawPixmap(viewport->mapFrom(window(), area.topLeft()), backdrop_);
  }
  return View::eventFilter(watched, event);
}

void TextView::begin_batch() { batched_ = true; }

void TextView::end_batch() {
  batched_ = false;
  fit_to_text();
  if (std::exchange(layout_pending_, false)) lay_out_visible();
}

ParagraphStackLayout* TextView::stack() const {
  return rich_ ? nullptr : dynamic_cast<ParagraphStackLayout*>(document()->documentLayout());
}

long long TextView::laid_out_count() const {
  const ParagraphStackLayout* layout = stack();
  return layout ? layout->laid_out_count() : 0;
}

void TextView::lay_out_visible() {
  ParagraphStackLayout* layout = stack();
  if (!layout) return;
  if (batched_) {
    layout_pending_ = true;
    return;
  }
  // Laying out changes the height, which scrolls the view, which asks again.
  if (laying_out_) {
    layout_again_ = true;
    return;
  }
  laying_out_ = true;
  auto* clip = dynamic_cast<ClipView*>(superview());
  // Bounded: each round lays out at least one entry that was not.
  for (int round = 0; round < 64; ++round) {
    layout_again_ = false;
    const Rect shown = visible_rect();
    if (shown.height <= 0) break;
    const bool at_end = clip && clip->keeps_end() && clip->at_end();
    // The line the reader sees first, unless the view keeps to the end,
    // where the newest lines stay in view anyway.
    const QTextBlock anchor = at_end ? QTextBlock() : layout->first_laid_out(shown.y, shown.max_y());
    const double anchor_y = anchor.isValid() ? anchor.layout()->position().y() : 0;
    if (layout->lay_out_range(shown.y, shown.max_y()) == 0 && !layout_again_) break;
    fit_height();
    if (anchor.isValid() && clip) {
      const double moved = anchor.layout()->position().y() - anchor_y;
      if (moved != 0) {
        const Rect b = clip->bounds();
        clip->scroll_to_point({b.x, b.y + moved});
      }
    }
  }
  laying_out_ = false;
}

void TextView::fit_to_text() {
  if (std::exchange(fit_pending_, false)) fit_height();
}

double TextView::min_height() const {
  // Only as tall as the scroll view that shows it: a height kept from a
  // larger window would scroll on into empty space.
  if (auto* clip = dynamic_cast<const ClipView*>(superview()); clip && fills_clip_view_) return clip->frame().height;
  return min_height_;
}

void TextView::set_fills_clip_view(bool on) {
  fills_clip_view_ = on;
  fit_height();
}

void TextView::visible_rect_did_change() {
  if (batched_) {
    if (fills_clip_view_) fit_pending_ = true;
    layout_pending_ = true;
    return;
  }
  if (fills_clip_view_) fit_height();
  lay_out_visible();
}

void TextView::fit_height() {
  fit_pending_ = false;
  const double h = std::max(min_height(), std::ceil(document()->size().height()));
  if (h != frame().height) {
    Rect f = frame();
    f.height = h;
    set_frame(f);
  }
}

void TextView::frame_did_change() {
  edit_->setGeometry(0, 0, width(), height());
  if (pane_) pane_->setGeometry(0, 0, width(), height());
  if (frame().width == laid_out_width_) return;
  laid_out_width_ = frame().width;
  // Lines wrap at the width. A shown editor has laid its document out
  // again in its resize event; a hidden one gets no event until shown.
  if (document()->pageSize().width() != width()) document()->setTextWidth(width());
  fit_height();
  lay_out_visible();
}

void TextView::resizeEvent(QResizeEvent* event) {
  View::resizeEvent(event);
  edit_->setGeometry(0, 0, width(), height());
  if (pane_) pane_->setGeometry(0, 0, width(), height());
}

}  // namespace app::platform
