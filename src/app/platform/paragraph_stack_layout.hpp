#pragma once

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QTextBlock>

#include <list>
#include <memory>
#include <vector>

namespace app::platform {

struct ParagraphPicture;
// The paragraphs that keep a picture, least recently drawn first.
using PictureList = std::list<ParagraphPicture*>;

// Lays out a document of plain paragraphs (no tables, lists or frames)
// stacked from the top, as the text views of entries need. A paragraph is
// laid out only when asked for (lay_out_range, by the view that shows it)
// or drawn: until then it takes a height estimated from its length, and a
// change only places the paragraphs it touched and moves those after them.
// Adding lines that are never shown, or dropping the oldest ones, costs no
// shaping at all. A laid-out paragraph keeps its shaped glyphs, and the
// paragraphs drawn last keep a picture of themselves, so drawing them
// again neither shapes nor lays out anything.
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
  // The characters [start, end) drawn in their stored colours at
  // `opacity`.
  struct Dimming {
    int start = 0;
    int end = 0;
    double opacity = 1;
  };
  // Ranges drawn fainter than stored, under any selection of the editor's;
  // only the paragraphs they touch (before and after) are drawn again.
  void set_overrides(std::vector<Dimming> overrides);

  // Lays out every paragraph that is not laid out yet and lies at least in
  // part between `top` and `bottom`; the paragraphs after each one move by
  // the change in its height. Returns how many it laid out.
  int lay_out_range(double top, double bottom);
  // Whether the paragraph has its lines at the current width.
  static bool laid_out(const QTextBlock& block);
  // The first laid-out paragraph at least in part between `top` and
  // `bottom`, or an invalid block.
  QTextBlock first_laid_out(double top, double bottom) const;
  // The paragraphs laid out since the layout was made: each one shaped
  // and broken into lines, once per width and text.
  long long laid_out_count() const { return laid_out_count_; }

 protected:
  void documentChanged(int from, int chars_removed, int chars_added) override;

 private:
  double text_width() const;
  // Lays the paragraph out with its top at `y`; returns its height.
  double lay_out(const QTextBlock& block, double y);
  // The height of a paragraph not laid out: its characters at an average
  // width over the lines they would fill, at the default font's pitch.
  double estimate(const QTextBlock& block) const;
  // The paragraph's height as it stands, laid out or estimated.
  double height_of(const QTextBlock& block) const;
  // Draws a paragraph without other colours from its picture.
  void draw_paragraph(QPainter* painter, QTextBlock block);
  // Moves the paragraphs from `block` on by `dy`.
  static void shift(QTextBlock block, double dy);
  void set_height(double height);
  // The last paragraph whose top is at or above `y` (the first one when
  // `y` is above them all).
  QTextBlock block_at(double y) const;
  double bottom_of(const QTextBlock& block) const;

  double height_ = 0;
  std::vector<Dimming> overrides_;
  long long laid_out_count_ = 0;
  // Pictures are kept for about twice the paragraphs a view shows.
  static constexpr std::size_t kMostPictures = 64;
  std::shared_ptr<PictureList> pictures_;
  // Inside draw: size changes are told once the paint is over.
  bool drawing_ = false;
  // The estimate's measures, from the default font, taken once per width.
  mutable double estimate_width_ = -1;
  mutable double char_width_ = 0;
  mutable double pitch_ = 0;
};

}  // namespace app::platform
