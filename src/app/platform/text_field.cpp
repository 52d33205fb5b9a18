#include "app/platform/text_field.hpp"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QToolTip>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <utility>

#include "chat/control_characters.hpp"

namespace app::platform {
namespace {

// Hides Qt's own caret; the field paints the shaped one.
class NoCaretStyle : public QProxyStyle {
 public:
  NoCaretStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_TextCursorWidth) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

QStyle* no_caret_style() {
  static QStyle* style = [] {
    auto* s = new NoCaretStyle();
    s->setParent(qApp);
    return s;
  }();
  return style;
}

// How far above a field's top its note is asked for.
constexpr int kNoteRise = 44;

// Says `why` at the field, above it and clear of what it holds (Qt puts a
// tip a little below and to the right of the point given).
void show_note(QLineEdit* edit, const QString& why) {
  if (!why.isEmpty()) QToolTip::showText(edit->mapToGlobal(QPoint(0, -kNoteRise)), why, edit);
}

// Unicode scalar values, as the bound counts them.
std::size_t characters(const QString& text) {
  std::size_t count = 0;
  for (qsizetype i = 0; i < text.size(); ++i)
    count += text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate() ? 0 : 1;
  return count;
}

// What a one-line field draws as a space instead: line breaks, tabs and the
// other control characters (C0, DEL and C1, as the chat layer counts them),
// and the object replacement character.
bool shown_as_space(QChar c) {
  const char16_t u = c.unicode();
  return chat::is_control(u) || u == 0x2028 || u == 0x2029 || u == 0xFFFC;
}

// A surrogate without its other half stands for no character: the chat
// server could not be sent it.
bool lone_surrogate(const QString& text, qsizetype i) {
  const QChar c = text[i];
  if (c.isHighSurrogate()) return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
  if (c.isLowSurrogate()) return i == 0 || !text[i - 1].isHighSurrogate();
  return false;
}

// The text holds something one_line changes.
bool needs_one_line(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i)
    if (shown_as_space(text[i]) || lone_surrogate(text, i)) return true;
  return false;
}

// Takes the tip down now: QToolTip::hideText leaves it up a while longer
// (a third of a second at least), and a note that answers an edit must go
// with the next one. Closed and released as Qt's tip itself does when it
// goes at once (a click, say).
void take_tip_down() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->inherits("QTipLabel") && window->isVisible()) {
      window->close();
      window->deleteLater();
    }
}

// Half the platform's caret period, the fields' blink. Qt's line editors
// would blink a caret of their own too (drawn zero pixels wide here), on a
// timer of their own that wakes the window a second time for nothing: the
// fields are the application's only editors, so its setting is taken for
// them alone and Qt's editors blink no more.
int caret_blink_interval() {
  static const int interval = [] {
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flash = hints->cursorFlashTime();
    hints->setCursorFlashTime(0);
    return flash > 0 ? flash / 2 : 500;
  }();
  return interval;
}

}  // namespace

QString one_line(const QString& text) {
  QString line;
  line.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    if (lone_surrogate(text, i)) {
      line.append(QChar(QChar::ReplacementCharacter));
    } else {
      line.append(shown_as_space(text[i]) ? QChar(u' ') : text[i]);
    }
  }
  return line;
}

QString leading_characters(const QString& text, std::size_t room) {
  QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
  qsizetype end = 0;
  std::size_t count = 0;
  for (qsizetype next = letters.toNextBoundary(); next > 0; next = letters.toNextBoundary()) {
    count += characters(text.mid(end, next - end));
    if (count > room) break;
    end = next;
  }
  return text.left(end);
}

// Keeps the field's text to one line and to its bound: an edit past the
// bound is refused whole, and the field says why.
class LineValidator : public QValidator {
 public:
  explicit LineValidator(TextField* field) : QValidator(field->line_edit()), field_(field) {}
  State validate(QString& text, int& pos) const override {
    if (field_->setting_text_) return Acceptable;
    if (needs_one_line(text)) {
      // Before the caret a CR LF became one space.
      const int before = int(one_line(text.left(pos)).size());
      text = one_line(text);
      pos = before;
    }
    const std::size_t bound = field_->max_characters_;
    if (bound == 0 || characters(text) <= bound) return Acceptable;
    show_note(field_->line_edit(), field_->note_);
    return Invalid;
  }

 private:
  TextField* field_;
};

CaretLineEdit::CaretLineEdit(TextField* owner) : QLineEdit(owner), owner_(owner) {
  setStyle(no_caret_style());
  setFrame(false);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  setAutoFillBackground(false);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  setPalette(pal);
  setTextMargins(0, 0, 0, 0);
  blink_.setInterval(caret_blink_interval());
  connect(&blink_, &QTimer::timeout, this, [this] { set_caret_on(!caret_on_); });
  connect(this, &QLineEdit::textEdited, this, [this] {
    if (owner_->delegate_.changed) owner_->delegate_.changed();
  });
  // The note answers the edit it refused: it goes as the text changes,
  // also when the text is sent and the field emptied, wherever the pointer
  // is.
  connect(this, &QLineEdit::textChanged, this, [this] {
    const QString& note = owner_->note_;
    if (!note.isEmpty() && QToolTip::isVisible() && QToolTip::text() == note) take_tip_down();
    check_hold();
  });
  connect(this, &QLineEdit::selectionChanged, this, [this] { check_hold(); });
}

void CaretLineEdit::hold_line() {
  held_ = false;
  if (text().isEmpty()) return;
  // Selected, the line goes as the next one is typed, pasted or composed:
  // the line editor puts what comes in place of the selection.
  selectAll();
  held_ = true;
  held_text_ = text();
}

void CaretLineEdit::check_hold() {
  if (!held_ || keeping_hold_) return;
  if (text() != held_text_) {
    held_ = false;
  } else if (!hasSelectedText() || selectedText() != text()) {
    // With the keyboard, the user moved in the line. Without it, the line
    // editor gave its selection up (as it loses the keyboard, and once
    // more a moment later): the held line stays marked.
    if (hasFocus()) {
      held_ = false;
    } else {
      keeping_hold_ = true;
      selectAll();
      keeping_hold_ = false;
    }
  }
}

QRectF CaretLineEdit::line_caret() const {
  const QRect r = cursorRect();
  // Qt's cursor rectangle is a few pixels wide around the caret position.
  return QRectF(r.center().x(), r.top(), 1, r.height());
}

QRectF CaretLineEdit::shaped_caret() const {
  const QRectF line = line_caret();
  const CaretShaper* shaper = owner_->caret_shaper();
  return shaper ? shaper->shape(line, font()) : line;
}

QRect CaretLineEdit::blink_area() const {
  // The pixel around each caret takes its smoothed edges.
  return (painted_caret_.toAlignedRect() | shaped_caret().toAlignedRect() | cursorRect()).adjusted(-1, -1, 1, 1);
}

void CaretLineEdit::take_drawing() {
  const qreal ratio = devicePixelRatioF();
  QPixmap picture(size() * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  taking_drawing_ = true;
  // The editor alone, over nothing: the views beneath it are drawn as ever.
  render(&picture, QPoint(), QRegion(rect()), {});
  taking_drawing_ = false;
  drawn_ = picture;
}

void CaretLineEdit::set_caret_on(bool on) {
  caret_on_ = on;
  if (!isVisible()) return;
  // Only the caret's pixels change: laying the whole line out and drawing
  // it again, with everything beneath the transparent field, would cost a
  // blink many times more.
  if (drawn_.isNull()) take_drawing();
  update(blink_area());
}

void CaretLineEdit::paintEvent(QPaintEvent* event) {
  if (taking_drawing_) return QLineEdit::paintEvent(event);
  if (!drawn_.isNull() && (event->region() - QRegion(blink_area())).isEmpty()) {
    // A blink: nothing but the caret changed since the drawing was taken.
    QPainter p(this);
    p.drawPixmap(0, 0, drawn_);
  } else {
    // Whatever asks for more than a blink may have changed the text.
    drawn_ = QPixmap();
    QLineEdit::paintEvent(event);
  }
  painted_caret_ = {};
  if (!hasFocus() || !caret_on_ || hasSelectedText()) return;
  painted_caret_ = shaped_caret();
  QPainter p(this);
  p.fillRect(painted_caret_, palette().color(QPalette::Text));
}

void CaretLineEdit::resizeEvent(QResizeEvent* event) {
  drawn_ = QPixmap();
  QLineEdit::resizeEvent(event);
}

void CaretLineEdit::changeEvent(QEvent* event) {
  // A new font, palette, style or enabled state draws the text otherwise.
  drawn_ = QPixmap();
  QLineEdit::changeEvent(event);
}

void CaretLineEdit::focusInEvent(QFocusEvent* event) {
  drawn_ = QPixmap();
  QLineEdit::focusInEvent(event);
  caret_on_ = true;
  blink_.start();
  if (owner_->delegate_.began_editing) owner_->delegate_.began_editing();
}

void CaretLineEdit::focusOutEvent(QFocusEvent* event) {
  drawn_ = QPixmap();
  QLineEdit::focusOutEvent(event);
  blink_.stop();
  if (owner_->delegate_.ended_editing) owner_->delegate_.ended_editing();
}

QString CaretLineEdit::fitting_line(const QString& text, std::size_t kept, bool& cut) const {
  QString line = one_line(text);
  cut = false;
  if (const std::size_t bound = owner_->max_characters_; bound > 0) {
    const QString fits = leading_characters(line, kept < bound ? bound - kept : 0);
    cut = fits.size() < line.size();
    line = fits;
  }
  return line;
}

void CaretLineEdit::separate_edit() {
  // The line editor starts a new undo step when the caret moves (and when
  // it replaces a selection, which is not to be lost here); an empty field
  // has no caret to move.
  if (hasSelectedText() || text().isEmpty()) return;
  const int at = cursorPosition();
  setCursorPosition(at > 0 ? at - 1 : at + 1);
  setCursorPosition(at);
}

void CaretLineEdit::insert_as_step(const QString& line) {
  if (text().isEmpty()) {
    // An empty field has no caret to move, and what erased its text (Ctrl+A
    // and Backspace, say) would be undone with the paste; clearing it, which
    // changes nothing here, ends the undo step under way.
    clear();
  } else {
    separate_edit();
  }
  insert(line);
  separate_edit();
}

void CaretLineEdit::paste_line(QClipboard::Mode mode) {
  if (isReadOnly()) return;
  bool cut = false;
  const QString line =
      fitting_line(QGuiApplication::clipboard()->text(mode), characters(text()) - characters(selectedText()), cut);
  if (!line.isEmpty() || (hasSelectedText() && !cut)) insert_as_step(line);
  // After the edit, whose change takes the last note down.
  if (cut) show_note(this, owner_->note_);
}

CaretLineEdit::DropAnswer CaretLineEdit::answer_drop(const QDropEvent& drop) const {
  DropAnswer answer;
  const QMimeData* data = drop.mimeData();
  if (isReadOnly() || !data || !data->hasText()) return answer;
  answer.offered = !data->text().isEmpty();
  // The text lands at the drop point, beside what the field holds (the
  // line editor gives up the selection as a drag passes over it).
  answer.line = fitting_line(data->text(), characters(text()), answer.cut);
  if (answer.line.isEmpty()) return answer;
  if (!answer.cut) {
    answer.action = drop.proposedAction();
  } else if (drop.possibleActions() & Qt::CopyAction) {
    // Only part of it fits: the source must keep all it had.
    answer.action = Qt::CopyAction;
  }
  return answer;
}

bool CaretLineEdit::moves_within(const QDropEvent& drop) const {
  // A move inside the field changes where its text stands, not how much it
  // holds: the line editor's own.
  return drop.source() == this && drop.dropAction() == Qt::MoveAction && !isReadOnly();
}

void CaretLineEdit::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void CaretLineEdit::dragMoveEvent(QDragMoveEvent* event) {
  // The line editor puts the caret where the text would land.
  QLineEdit::dragMoveEvent(event);
  if (moves_within(*event)) return;
  const DropAnswer answer = answer_drop(*event);
  if (!answer.action) {
    event->ignore();
    return;
  }
  event->setDropAction(*answer.action);
  event->accept();
}

void CaretLineEdit::dropEvent(QDropEvent* event) {
  if (moves_within(*event)) return QLineEdit::dropEvent(event);
  deselect();
  const DropAnswer answer = answer_drop(*event);
  if (!answer.action) {
    // Refused: the source keeps its text, and the field says why when it
    // had no room.
    event->ignore();
    if (answer.offered) show_note(this, owner_->note_);
    update();
    return;
  }
  event->setDropAction(*answer.action);
  event->accept();
  setCursorPosition(cursorPositionAt(event->position().toPoint()));
  insert_as_step(answer.line);
  if (answer.cut) show_note(this, owner_->note_);
}

void CaretLineEdit::mouseReleaseEvent(QMouseEvent* event) {
  // The middle button pastes the selection where the selection clipboard
  // is the platform's: as the paste key does.
  if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
    if (!isReadOnly() && rect().contains(event->position().toPoint())) {
      deselect();
      paste_line(QClipboard::Selection);
    }
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void CaretLineEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  // The menu's Paste (the item Qt wires to its own paste) pastes as the
  // key does.
  for (QAction* action : menu->actions())
    if (disconnect(action, &QAction::triggered, this, &QLineEdit::paste) ||
        disconnect(action, SIGNAL(triggered()), this, SLOT(paste())))
      connect(action, &QAction::triggered, this, [this] { paste_line(); });
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

bool CaretLineEdit::offer(TextCommand command) {
  return owner_->delegate_.command && owner_->delegate_.command(command);
}

bool CaretLineEdit::event(QEvent* event) {
  // Tab would otherwise move the focus before keyPressEvent sees it.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab && offer(TextCommand::InsertTab)) return true;
  }
  return QLineEdit::event(event);
}

void CaretLineEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
      if (offer(TextCommand::MoveUp)) return;
      break;
    case Qt::Key_Down:
      if (offer(TextCommand::MoveDown)) return;
      break;
    case Qt::Key_Escape:
      if (offer(TextCommand::CancelOperation)) return;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (offer(TextCommand::InsertNewline)) return;
      if (owner_->on_action_) owner_->on_action_();
      return;
    default: break;
  }
  if (event->matches(QKeySequence::Paste)) {
    paste_line();
    return;
  }
  // A key that erases a word erases the selection, as Backspace does: the
  // line editor would move the selection's end by a word instead, and of a
  // held line erase its first word or nothing.
  if ((event->matches(QKeySequence::DeleteStartOfWord) || event->matches(QKeySequence::DeleteEndOfWord)) &&
      hasSelectedText() && !isReadOnly()) {
    del();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

TextField::TextField(Rect frame) : View(frame), edit_(new CaretLineEdit(this)) {
  edit_->setValidator(new LineValidator(this));
  setFocusProxy(edit_);
  set_font(edit_->font());
}

const CaretShaper* TextField::caret_shaper() const {
  if (shaper_) return shaper_;
  auto* source = dynamic_cast<FieldEditorSource*>(window());
  return source ? source->field_editor_for(*this) : nullptr;
}

void TextField::set_font(const QFont& f) {
  edit_->setFont(f);
  glyph_room_ = std::max(2, int(std::ceil(QFontMetricsF(f).height() * 0.25)));
  reproject();
  edit_->setGeometry(0, 0, width(), height());
}

void TextField::resizeEvent(QResizeEvent* event) {
  View::resizeEvent(event);
  edit_->setGeometry(0, 0, width(), height());
}

void TextField::set_text(const QString& t) {
  setting_text_ = true;
  edit_->setText(t);
  setting_text_ = false;
}

void TextField::set_max_characters(std::size_t characters, QString why) {
  max_characters_ = characters;
  note_ = characters > 0 ? std::move(why) : QString();
}

void TextField::set_text_color(Color c) {
  QPalette pal = edit_->palette();
  pal.setColor(QPalette::Text, c.qt());
  edit_->setPalette(pal);
}

void TextField::set_placeholder(const AttributedString& s) {
  placeholder_ = s;
  edit_->setPlaceholderText(s.string());
  if (!s.runs().empty()) {
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::PlaceholderText, s.runs().front().color.qt());
    edit_->setPalette(pal);
  }
}

}  // namespace app::platform
