#pragma once

#include <QTextCursor>
#include <QWidget>

class QTextDocument;

namespace app::platform {

// Draws a document that is already laid out, as it is: lines stay where
// its layout put them, and nothing here lays it out again (a QTextEdit
// given a document lays all of it out anew). The pointer selects text and
// the copy key copies it; nothing is editable and links are not followed.
// The pane does not own the document. Main thread only.
class DocumentPane : public QWidget {
 public:
  explicit DocumentPane(QWidget* parent);

  // The document drawn, none for nothing; the selection goes.
  void set_document(QTextDocument* document);
  QTextDocument* document() const { return document_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The position nearest `point` in the document, -1 for none.
  int position_at(QPointF point) const;
  void copy() const;

  QTextDocument* document_ = nullptr;
  QTextCursor selection_;
};

}  // namespace app::platform
