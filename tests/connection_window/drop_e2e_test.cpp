// Drops and the middle button end to end, on a real X server: the real
// window and its network thread against the local service's servers on
// loopback, and a second window with a text editor, as another program's
// would be, whose text the user drags onto the composer with the pointer.
// A drop brings text as a paste does: one line, as much as fits. What fits
// whole lands and leaves its source as the drag asked (a move); when only
// part of it fits, the part lands and the source keeps all it had; when
// nothing fits, the drop is refused and the source keeps its text. The
// middle button pastes the selection by the same rule, and a Return sends
// what the composer shows.

#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "connection_app.hpp"
#include "live_start.hpp"
#include "simulation.hpp"

namespace {

using desktop_test::spin_until;

// Generous: a loaded machine may take seconds per round trip.
constexpr int kTurns = 3000;

std::vector<std::string> received(const connection_test::Services& services) {
  std::vector<std::string> out;
  for (const auto& r : services.chat.requests())
    if (r.message) out.push_back(r.message->text);
  return out;
}

// The user selects all of `source`'s text and drags it with the pointer onto
// `target`'s middle, in `window`, where the button goes up.
void drag_onto(QPlainTextEdit& source, QWidget& window, const QWidget& target) {
  source.selectAll();
  QTextCursor first(source.document());
  first.setPosition(1);
  const QPoint grip = source.viewport()->mapTo(&source, source.cursorRect(first).center());
  const QPoint drop = target.mapTo(&window, target.rect().center());
  QTest::mousePress(source.windowHandle(), Qt::LeftButton, {}, grip);
  // The drag runs an event loop of its own from the move that starts it;
  // the rest of the gesture comes from within it.
  QTimer::singleShot(200, &window, [&source, &window, drop, grip] {
    if (source.findChildren<QDrag*>().isEmpty()) {
      ADD_FAILURE() << "no drag began";
      QTest::mouseRelease(source.windowHandle(), Qt::LeftButton, {}, grip);
      return;
    }
    QTest::mouseMove(window.windowHandle(), drop);
    QTest::qWait(50);
    QTest::mouseMove(window.windowHandle(), drop + QPoint(3, 0));
    QTest::qWait(50);
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, drop + QPoint(3, 0));
  });
  QTest::mouseMove(source.windowHandle(), grip + QPoint(40, 0));
}

TEST(DropEndToEnd, ADropTakesWhatFitsAndItsSourceKeepsWhatWasNotTaken) {
  connection_test::prepare();
  connection_test::Services services(local_service::simulated_world(12), connection_test::SignIn{false});
  connection_test::Start start(services);
  ASSERT_TRUE(spin_until([&] { return start.signed_in(); }, kTurns));
  app::platform::TextField* composer = start.delegate->chat().composer.get();
  ASSERT_TRUE(spin_until([&] { return composer->is_enabled(); }, kTurns)) << "General is joined";
  QWidget* window = start.delegate->state().window.get();

  // Another program's editor, beside the window.
  QPlainTextEdit editor;
  editor.setWindowTitle(QStringLiteral("Another editor"));
  editor.setGeometry(0, 0, 420, 70);
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  ASSERT_FALSE(editor.frameGeometry().intersects(window->frameGeometry())) << "the composer stays in reach";

  const QString full(255, u'b');
  const struct {
    const char* what;
    QString before;
    QString dragged;
    // What the composer then shows, and what the editor keeps.
    QString after;
    QString kept;
  } drops[] = {
      {"a line that fits: moved", "", QStringLiteral("hello there"), QStringLiteral("hello there"), ""},
      {"lines and a tab: one line, moved", "", QStringLiteral("two\nlines\there"), QStringLiteral("two lines here"),
       ""},
      {"300 letters: the first 255 land, copied", "", QString(300, u'a'), QString(255, u'a'), QString(300, u'a')},
      {"10 letters beside 250: 5 land, copied", QString(250, u'c'), QString(10, u'c'), QString(255, u'c'),
       QString(10, u'c')},
      {"a composer with no room: refused", full, QStringLiteral("more"), full, QStringLiteral("more")},
  };
  for (const auto& d : drops) {
    SCOPED_TRACE(d.what);
    composer->set_text(d.before);
    composer->line_edit()->end(false);
    editor.setPlainText(d.dragged);
    drag_onto(editor, *window, *composer);
    ASSERT_TRUE(spin_until([&] { return QGuiApplication::mouseButtons() == Qt::NoButton; }, kTurns));
    EXPECT_EQ(composer->text().toStdString(), d.after.toStdString());
    EXPECT_EQ(editor.toPlainText().toStdString(), d.kept.toStdString()) << "the source keeps what was not taken";
    // What the composer shows is what goes out.
    if (d.after == d.before) continue;
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    const std::string sent = d.after.toStdString();
    EXPECT_TRUE(spin_until(
        [&] {
          const auto texts = received(services);
          return std::find(texts.begin(), texts.end(), sent) != texts.end();
        },
        kTurns));
    EXPECT_TRUE(composer->text().isEmpty());
  }

  // The middle button pastes the selection as the paste key does: what fits.
  ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection());
  composer->set_text(QString());
  QGuiApplication::clipboard()->setText(QStringLiteral("m\nm") + QString(300, u'm'), QClipboard::Selection);
  const QPoint middle = composer->mapTo(window, composer->rect().center());
  QTest::mouseClick(window->windowHandle(), Qt::MiddleButton, {}, middle);
  EXPECT_EQ(composer->text().toStdString(), "m m" + std::string(252, 'm'));
  QTest::keyClick(window->windowHandle(), Qt::Key_Return);
  EXPECT_TRUE(spin_until(
      [&] {
        const auto texts = received(services);
        return std::find(texts.begin(), texts.end(), "m m" + std::string(252, 'm')) != texts.end();
      },
      kTurns));
  EXPECT_EQ(start.delegate->model().stage(), app::connection::ConnectionStage::Connected);
}

}  // namespace
