#pragma once

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QTextBlock>

#include <vector>

namespace app::platform {

// Lays out a document of plain paragraphs (no tables, lists or frames)
// stacked from the top, as the text views of entries need. A change lays
// out only the paragraphs it touched and moves those after them by the
// change in height, so adding a line at the end or dropping the oldest
// ones costs what those lines cost, not what the whole text costs.
// Paragraph styles honoured: alignment, left and right margin, first-line
// indent, line spacing added between lines, top and bottom margin; the
// root frame's margins inset the whole text. Main thread only.
class ParagraphStackLayout : public QAbstractTextDocumentLayout {
 public:
  explicit ParagraphStackLayout(QTextDocument* document);

  void draw(QPainter* painter, const PaintContext& context) override;
  int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
  int pageCount() const override { return 1; }
  QSizeF documentSize() const override;
  QRectF frameBoundingRect(QTextFrame* frame) const override;
  QRectF blockBoundingRect(const QTextBlock& block) const override;
  // A colour drawn over the characters [start, end) instead of the stored
  // one; or, dimming, the stored colours drawn at the colour's alpha.
  struct Recolour {
    int start = 0;
    int end = 0;
    QColor color;
    bool dims = false;
  };
  // Colours drawn over ranges instead of the stored ones, before any
  // selection of the editor's; only the paragraphs they touch (before and
  // after) are drawn again.
  void set_overrides(std::vector<Recolour> overrides);

 protected:
  void documentChanged(int from, int chars_removed, int chars_added) override;

 private:
  double text_width() const;
  // Lays the paragraph out with its top at `y`; returns its height.
  double lay_out(const QTextBlock& block, double y) const;
  // The last paragraph whose top is at or above `y` (the first one when
  // `y` is above them all).
  QTextBlock block_at(double y) const;
  double bottom_of(const QTextBlock& block) const;

  double height_ = 0;
  std::vector<Recolour> overrides_;
};

}  // namespace app::platform
