#include "app/platform/label.hpp"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

#include "app/platform/plain_text.hpp"

namespace app::platform {
namespace {

// The text cell keeps two points clear on either side.
constexpr double kInset = 2;

}  // namespace

Label::Label(const QString& text, Rect frame) : View(frame), text_(text) {
  setCursor(Qt::ArrowCursor);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

Label::~Label() = default;

void Label::changed() {
  doc_width_ = -1;
  update();
}

QTextDocument& Label::layout(double width) const {
  const double text_width = std::max(0.0, width - 2 * kInset);
  if (doc_ && doc_width_ == text_width) return *doc_;
  if (!doc_) {
    doc_ = std::make_unique<QTextDocument>();
    doc_->setUndoRedoEnabled(false);
    doc_->setDocumentMargin(0);
  }
  doc_->setTextWidth(text_width);
  if (attributed_) {
    attributed_->write_to(*doc_);
  } else {
    // Example: "YOUR BATTLE.NET ACCOUNT" in a narrow frame reads
    // "YOUR BATTLE.NET ACC…".
    // The run shows its text as plain text, isolated; cut it as it will
    // show, its controls made visible.
    const QString shown =
        truncates_tail_ ? QFontMetricsF(font_).elidedText(visible_controls(text_), Qt::ElideRight, text_width) : text_;
    AttributedString s;
    s.append({shown, font_, color_, {alignment_, 0, 0}, false});
    s.write_to(*doc_);
  }
  QTextOption option = doc_->defaultTextOption();
  option.setWrapMode(truncates_tail_ ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
  doc_->setDefaultTextOption(option);
  if (alignment_ != TextAlignment::Natural && alignment_ != TextAlignment::Left) {
    for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next()) {
      QTextCursor c(b);
      QTextBlockFormat f = b.blockFormat();
      f.setAlignment(alignment_ == TextAlignment::Right    ? Qt::AlignRight
                     : alignment_ == TextAlignment::Center ? Qt::AlignHCenter
                                                           : Qt::AlignJustify);
      c.setBlockFormat(f);
    }
  }
  doc_width_ = text_width;
  return *doc_;
}

QString Label::shown_text() const { return layout(width()).toPlainText(); }

double Label::height_for_width(double width) const {
  return std::ceil(layout(width).documentLayout()->documentSize().height());
}

void Label::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.translate(kInset, 0);
  layout(width()).drawContents(&p);
}

}  // namespace app::platform
