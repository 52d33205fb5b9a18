#include "app/platform/text_view.hpp"

#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>

#include <algorithm>
#include <cmath>

namespace app::platform {

TextView::TextView(Rect frame) : View(frame), edit_(new QTextEdit(this)), min_height_(frame.height) {
  edit_->setReadOnly(true);
  edit_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  edit_->setFrameShape(QFrame::NoFrame);
  edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit_->setGeometry(0, 0, width(), height());
}

void TextView::set_attributed_text(const AttributedString& s) {
  s.write_to(*edit_->document());
  set_text_container_inset(inset_);
}

QString TextView::plain_text() const { return edit_->toPlainText(); }

void TextView::set_text_container_inset(Size inset) {
  inset_ = inset;
  QTextFrameFormat f = edit_->document()->rootFrame()->frameFormat();
  f.setLeftMargin(inset.width);
  f.setRightMargin(inset.width);
  f.setTopMargin(inset.height);
  f.setBottomMargin(inset.height);
  edit_->document()->rootFrame()->setFrameFormat(f);
  fit_height();
}

void TextView::set_background(Color c) {
  QPalette pal = edit_->palette();
  pal.setColor(QPalette::Base, c.qt());
  edit_->setPalette(pal);
}

void TextView::frame_did_change() {
  // Lines wrap at the width: a narrower view grows downwards.
  if (frame().width != laid_out_width_) fit_height();
}

void TextView::fit_height() {
  laid_out_width_ = frame().width;
  edit_->document()->setTextWidth(frame().width);
  const double h = std::max(min_height_, std::ceil(edit_->document()->size().height()));
  if (h != frame().height) {
    Rect f = frame();
    f.height = h;
    set_frame(f);
  }
}

void TextView::resizeEvent(QResizeEvent* event) {
  View::resizeEvent(event);
  edit_->setGeometry(0, 0, width(), height());
}

}  // namespace app::platform
