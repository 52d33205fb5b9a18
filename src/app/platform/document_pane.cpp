/*
 * Paints a text document owned elsewhere and keeps one QTextCursor as the selection over it. The
 * mouse handlers turn a point into a document position through the layout's hit test and move that
 * cursor. Painting passes it to the layout as a highlighted range, and the copy key reads the same
 * range. A handler that moves the cursor must call update(), or the old highlight stays on screen.
 */
#include "app/platform/document_pane.hpp"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace app::platform {

DocumentPane::DocumentPane(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::IBeamCursor);
  setFocusPolicy(Qt::ClickFocus);
}

void DocumentPane::set_document(QTextDocument* document) {
  document_ = document;
  // A QTextCursor is tied to one document, so the old one cannot carry over; a null document gets
  // a null cursor, which has no selection.
  selection_ = document ? QTextCursor(document) : QTextCursor();
  update();
}

void DocumentPane::paintEvent(QPaintEvent* event) {
  if (document_ == nullptr) return;
  QPainter painter(this);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  context.clip = QRectF(event->rect());
  if (selection_.hasSelection()) {
    QAbstractTextDocumentLayout::Selection selected;
    selected.cursor = selection_;
    selected.format.setBackground(palette().brush(QPalette::Highlight));
    selected.format.setForeground(palette().brush(QPalette::HighlightedText));
    context.selections.append(selected);
  }
  document_->documentLayout()->draw(&painter, context);
}

int DocumentPane::position_at(QPointF point) const {
  if (document_ == nullptr) return -1;
  // FuzzyHit settles for the nearest position, so a drag past the end of a line still selects.
  return document_->documentLayout()->hitTest(point, Qt::FuzzyHit);
}

void DocumentPane::mousePressEvent(QMouseEvent* event) {
  const int at = position_at(event->position());
  // A position of -1 covers the missing document, so below this check selection_ belongs to a live
  // layout.
  if (event->button() != Qt::LeftButton || at < 0) return QWidget::mousePressEvent(event);
  if (event->modifiers() & Qt::ShiftModifier) {
    // KeepAnchor moves only the free end: a press at 5, then a shift-press at 12, selects 5 to 12.
    selection_.setPosition(at, QTextCursor::KeepAnchor);
  } else {
    selection_.setPosition(at);
  }
  update();
}

void DocumentPane::mouseMoveEvent(QMouseEvent* event) {
  const int at = position_at(event->position());
  // Move events carry no single button, so the held ones are tested with buttons().
  if (!(event->buttons() & Qt::LeftButton) || at < 0) return QWidget::mouseMoveEvent(event);
  selection_.setPosition(at, QTextCursor::KeepAnchor);
  update();
}

void DocumentPane::mouseDoubleClickEvent(QMouseEvent* event) {
  const int at = position_at(event->position());
  if (event->button() != Qt::LeftButton || at < 0) return QWidget::mouseDoubleClickEvent(event);
  selection_.setPosition(at);
  selection_.select(QTextCursor::WordUnderCursor);
  update();
}

void DocumentPane::keyPressEvent(QKeyEvent* event) {
  if (document_ != nullptr && event == QKeySequence::Copy) {
    copy();
  } else if (document_ != nullptr && event == QKeySequence::SelectAll) {
    selection_.select(QTextCursor::Document);
    update();
  } else {
    return QWidget::keyPressEvent(event);
  }
  event->accept();
}

void DocumentPane::copy() const {
  // With nothing selected the clipboard keeps what it had.
  if (!selection_.hasSelection()) return;
  const QTextDocumentFragment selected = selection_.selection();
  auto* data = new QMimeData;
  data->setText(selected.toPlainText());
  data->setHtml(selected.toHtml());
  // The clipboard takes ownership of the data, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
}

}  // namespace app::platform
