#include "app/platform/label.hpp"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

#include "app/platform/plain_text.hpp"

namespace app::platform {
namespace {

// The text cell keeps two points clear on either side.
constexpr double kInset = 2;
// Rounding of the laid-out lines: a text this much taller than the frame
// still fits.
constexpr double kSlack = 0.5;
// A text that shrinks to fit goes down in these steps, to this share of its
// size at the least.
constexpr double kShrinkStep = 0.25;
constexpr double kLeastShare = 0.75;

double text_height(QTextDocument& doc) { return doc.documentLayout()->documentSize().height(); }

// Where each line of the laid-out text starts and ends, top down: the
// positions are the document's, which for a label's one run of text are
// the text's own (the run is isolated: one mark before it).
struct Line {
  int start = 0;
  int end = 0;
  double bottom = 0;
};

std::vector<Line> lines_of(QTextDocument& doc) {
  std::vector<Line> out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const QTextLayout* layout = b.layout();
    if (!layout) continue;
    const double top = doc.documentLayout()->blockBoundingRect(b).top();
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine l = layout->lineAt(i);
      out.push_back(
          {b.position() + l.textStart(), b.position() + l.textStart() + l.textLength(), top + l.y() + l.height()});
    }
  }
  return out;
}

}  // namespace

Label::Label(const QString& text, Rect frame) : View(frame), text_(text) {
  setCursor(Qt::ArrowCursor);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  update_overhang();
}

Label::~Label() = default;

void Label::changed() {
  doc_width_ = -1;
  update_overhang();
  update();
}

void Label::frame_did_change() {
  // A new height may hold more or fewer lines.
  if (frame().height != doc_height_) doc_width_ = -1;
  update_overhang();
}

void Label::update_overhang() {
  // The tallest line the label's fonts make, leading and all: nothing of the
  // text is laid out yet.
  double line = 0;
  const auto measure = [&line](const QFont& font) {
    const QFontMetricsF m(font);
    line = std::max(line, m.ascent() + m.descent() + std::max(0.0, m.leading()));
  };
  if (attributed_)
    for (const TextRun& run : attributed_->runs()) measure(run.font);
  else
    measure(font_);
  // A label with no height yet is being built.
  const int overhang = frame().height > 0 ? std::max(0, int(std::ceil(line - frame().height))) : 0;
  if (overhang == overhang_) return;
  overhang_ = overhang;
  reproject();
}

QMargins Label::projection_outset() const { return {0, 0, 0, overhang_}; }

void Label::write(QTextDocument& doc, const QString& head, const QString& shown, const QString& tail, const QFont& font,
                  double text_width) const {
  doc.setTextWidth(text_width);
  if (attributed_) {
    attributed_->write_to(doc);
  } else {
    AttributedString s;
    for (const QString* part : {&head, &shown, &tail})
      if (!part->isEmpty() || part == &shown) s.append({*part, font, color_, {alignment_, 0, 0}, false});
    s.write_to(doc);
  }
  QTextOption option = doc.defaultTextOption();
  option.setWrapMode(truncates_tail_ ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
  doc.setDefaultTextOption(option);
  if (alignment_ != TextAlignment::Natural && alignment_ != TextAlignment::Left) {
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
      QTextCursor c(b);
      QTextBlockFormat f = b.blockFormat();
      f.setAlignment(alignment_ == TextAlignment::Right    ? Qt::AlignRight
                     : alignment_ == TextAlignment::Center ? Qt::AlignHCenter
                                                           : Qt::AlignJustify);
      c.setBlockFormat(f);
    }
  }
}

QTextDocument& Label::layout(double width) const {
  const double text_width = std::max(0.0, width - 2 * kInset);
  const double room = frame().height;
  if (doc_ && doc_width_ == text_width && doc_height_ == room) return *doc_;
  if (!doc_) {
    doc_ = std::make_unique<QTextDocument>();
    doc_->setUndoRedoEnabled(false);
    doc_->setDocumentMargin(0);
  }
  doc_width_ = text_width;
  doc_height_ = room;
  cut_ = false;
  shown_font_ = font_;
  if (attributed_ || !truncates_tail_) {
    write(*doc_, kept_head_, text_, kept_tail_, font_, text_width);
  } else {
    // Example: "YOUR BATTLE.NET ACCOUNT" in a narrow frame reads
    // "YOUR BATTLE.NET ACC…".
    const QString shown = cut_between(text_width);
    cut_ = shown != visible_controls(text_);
    write(*doc_, kept_head_, shown, kept_tail_, font_, text_width);
  }
  // Only a plain text that wraps can be cut to the frame's height; a label
  // with no height yet is being built.
  if (attributed_ || truncates_tail_ || room <= 0 || text_height(*doc_) <= room + kSlack) return *doc_;
  // One line is all there is to show, however tall the font's line is for
  // the frame: nothing is cut or shrunk.
  if (lines_of(*doc_).size() <= 1) return *doc_;

  if (shrinks_to_fit_) {
    const double size = font_.pixelSize() > 0 ? font_.pixelSize() : font_.pointSizeF();
    for (double s = size - kShrinkStep; s >= size * kLeastShare; s -= kShrinkStep) {
      QFont smaller = font_;
      if (font_.pixelSize() > 0)
        smaller.setPixelSize(int(std::floor(s)));
      else
        smaller.setPointSizeF(s);
      write(*doc_, kept_head_, text_, kept_tail_, smaller, text_width);
      shown_font_ = smaller;
      if (text_height(*doc_) <= room + kSlack) return *doc_;
    }
  }

  // Keep the lines that fit whole (the first at least) and end the last of
  // them with "…". The document's text holds the marks that isolate the
  // run; they go, and the cut text is isolated again as it is written.
  write(*doc_, kept_head_, text_, kept_tail_, font_, text_width);
  shown_font_ = font_;
  const std::vector<Line> lines = lines_of(*doc_);
  if (lines.empty()) return *doc_;
  std::size_t kept = 1;
  while (kept < lines.size() && lines[kept].bottom <= room + kSlack) ++kept;
  // Every line fits: nothing is cut, so no "…" is added.
  if (kept == lines.size()) return *doc_;
  const QString whole = doc_->toPlainText();
  const int start = lines[kept - 1].start;
  const QString head = without_isolates(whole.left(start));
  // A point to spare, as the metrics and the layout may round apart.
  const QString last = QFontMetricsF(font_).elidedText(without_isolates(whole.mid(start)) + QChar(0x2026),
                                                       Qt::ElideRight, std::max(0.0, text_width - 1));
  cut_ = true;
  write(*doc_, {}, head + last, {}, font_, text_width);
  return *doc_;
}

QString Label::cut_between(double text_width) const {
  // The run shows its text as plain text, isolated; cut it as it will
  // show, its controls made visible.
  const QFontMetricsF metrics(font_);
  const QString visible = visible_controls(text_);
  if (kept_head_.isEmpty() && kept_tail_.isEmpty()) return metrics.elidedText(visible, Qt::ElideRight, text_width);
  const QString kept = visible_controls(kept_head_ + kept_tail_);
  if (metrics.horizontalAdvance(visible + kept) <= text_width) return visible;
  // A point to spare, as the metrics and the layout may round apart; with
  // no room at all the text is its "…".
  const QString cut =
      metrics.elidedText(visible, Qt::ElideRight, std::max(0.0, text_width - metrics.horizontalAdvance(kept) - 1));
  return cut.isEmpty() ? QString(QChar(0x2026)) : cut;
}

double Label::text_width() const { return std::max(0.0, frame().width - 2 * kInset); }

QString Label::shown_text() const { return layout(width()).toPlainText(); }

QFont Label::shown_font() const {
  (void)layout(width());
  return shown_font_;
}

bool Label::cut() const {
  (void)layout(width());
  return cut_;
}

QString Label::tool_tip() const {
  const QString own = View::tool_tip();
  if (!own.isEmpty() || !cut()) return own;
  return text();
}

double Label::height_for_width(double width) const {
  QTextDocument doc;
  doc.setUndoRedoEnabled(false);
  doc.setDocumentMargin(0);
  write(doc, kept_head_, text_, kept_tail_, font_, std::max(0.0, width - 2 * kInset));
  return std::ceil(text_height(doc));
}

void Label::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.translate(kInset, 0);
  layout(width()).drawContents(&p);
}

}  // namespace app::platform
