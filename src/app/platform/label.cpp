#include "app/platform/label.hpp"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace app::platform {
namespace {

// The text cell keeps two points clear on either side.
constexpr double kInset = 2;

}  // namespace

Label::Label(const QString& text, Rect frame) : View(frame), text_(text) {
  setCursor(Qt::ArrowCursor);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Label::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  QTextDocument doc;
  doc.setDocumentMargin(0);
  doc.setTextWidth(width() - 2 * kInset);
  if (attributed_) {
    attributed_->write_to(doc);
  } else {
    AttributedString s;
    s.append({text_, font_, color_, {alignment_, 0, 0}, false});
    s.write_to(doc);
  }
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
  p.translate(kInset, 0);
  doc.drawContents(&p);
}

}  // namespace app::platform
