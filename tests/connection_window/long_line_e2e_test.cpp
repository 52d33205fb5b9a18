// Long lines end to end: the real window and its network thread against
// the local service's servers on loopback, keys and clicks sent to the
// window as a user sends them. The composer and a conversation's field
// hold no more than one message carries, as the chat server counts it: a
// line at the bound goes out whole, typing past it is refused with a plain
// note, a paste too long for it inserts what fits in whole letters with the
// same note, and nothing the field holds is cut. No internal text shows and
// the session stays.

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shown_button.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "connection_app.hpp"
#include "live_start.hpp"
#include "simulation.hpp"

namespace {

using app::desktop::OverlayKind;
using app::desktop::PointerButton;
using app::platform::View;
using desktop_test::spin_until;

// Generous: a loaded machine may take seconds per round trip.
constexpr int kTurns = 3000;
const QString kNote = QStringLiteral("A message can be at most 255 characters long.");

struct Window {
  connection_test::Start& start;

  QWidget* window() { return start.delegate->state().window.get(); }
  QWindow* handle() { return window()->windowHandle(); }
  void type(char c, int times) {
    for (int i = 0; i < times; ++i) QTest::keyClick(handle(), c);
  }
  void enter() { QTest::keyClick(handle(), Qt::Key_Return); }
  void paste(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(handle(), Qt::Key_V, Qt::ControlModifier);
  }
  void click(View* view) {
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(handle(), Qt::LeftButton, {}, view->mapTo(window(), view->rect().center()));
  }
  // The pointer comes to rest on the view.
  void point_at(View* view) {
    ASSERT_NE(view, nullptr);
    QTest::mouseMove(handle(), view->mapTo(window(), view->rect().center()));
  }
  PointerButton* button_in(View* root, const QString& name) { return desktop_test::shown_button(root, name); }
  bool note_shown() { return QToolTip::isVisible() && QToolTip::text() == kNote; }
  void hide_note() {
    QToolTip::hideText();
    spin_until([] { return !QToolTip::isVisible(); }, 300);
  }
};

// The texts of the channel messages and whispers the chat server received.
std::vector<std::string> received(const connection_test::Services& services, bool whispers) {
  std::vector<std::string> out;
  for (const auto& r : services.chat.requests()) {
    if (!whispers && r.message) out.push_back(r.message->text);
    if (whispers && r.whisper) out.push_back(r.whisper->text);
  }
  return out;
}

// The local service's world: channels with members, friends who answer.
peers::ServerWorld world() { return local_service::simulated_world(12); }

bool has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(LongLineEndToEnd, TheFieldsHoldOneMessageAndNothingIsLost) {
  connection_test::prepare();
  connection_test::Services services(world(), connection_test::SignIn{false});
  connection_test::Start start(services);
  ASSERT_TRUE(spin_until([&] { return start.signed_in(); }, kTurns));
  auto& chat = start.delegate->chat();
  app::platform::TextField* composer = chat.composer.get();
  ASSERT_TRUE(spin_until([&] { return composer->is_enabled(); }, kTurns)) << "General is joined";
  Window w{start};

  // At the bound: sent whole.
  w.type('b', 255);
  EXPECT_EQ(composer->text().size(), 255);
  w.enter();
  const std::string at_bound(255, 'b');
  ASSERT_TRUE(spin_until([&] { return has(received(services, false), at_bound); }, kTurns));
  EXPECT_TRUE(composer->text().isEmpty());

  // One over: the last key is refused, with the note; the line goes out as
  // far as the field holds it, and the note goes with it at once, wherever
  // the pointer rests.
  const struct {
    const char* pointer;
    View* on;
    char letter;
  } places[] = {{"on the composer", composer, 'c'}, {"on the transcript", chat.transcript.get(), 'C'}};
  for (const auto& place : places) {
    SCOPED_TRACE(place.pointer);
    w.point_at(place.on);
    w.type(place.letter, 256);
    EXPECT_EQ(composer->text().toStdString(), std::string(255, place.letter));
    EXPECT_TRUE(spin_until([&] { return w.note_shown(); }, 300)) << "the note says why";
    w.enter();
    EXPECT_FALSE(w.note_shown()) << "no note over the conversation once sent";
    ASSERT_TRUE(spin_until([&] { return has(received(services, false), std::string(255, place.letter)); }, kTurns));
    EXPECT_FALSE(w.note_shown());
  }

  // Far over: a paste that does not fit inserts what fits after what was
  // typed, in whole letters (an accented letter whose accent would not fit
  // stays out whole), with the note; the clipboard stays. The note goes
  // once the text changes.
  w.type('d', 10);
  const QString far = QString(244, QLatin1Char('e')) + QStringLiteral("e\u0301") + QString(20'000, QLatin1Char('g'));
  w.paste(far);
  const std::string fitted = std::string(10, 'd') + std::string(244, 'e');
  EXPECT_EQ(composer->text().toStdString(), fitted);
  EXPECT_TRUE(spin_until([&] { return w.note_shown(); }, 300));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), far);
  QTest::keyClick(w.handle(), Qt::Key_Backspace);
  EXPECT_FALSE(w.note_shown()) << "no note once the text changed";
  w.enter();
  ASSERT_TRUE(spin_until([&] { return has(received(services, false), fitted.substr(0, 253)); }, kTurns));

  // The session stays, and nothing internal was said.
  EXPECT_EQ(start.delegate->model().stage(), app::connection::ConnectionStage::Connected);
  const std::string transcript = chat.transcript->plain_text().toStdString();
  EXPECT_EQ(transcript.find("schema bound"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find(std::string(255, 'c')), std::string::npos) << "the line is in the channel";

  // A conversation: the service tells the friends list, and a friend's row
  // in SOCIAL opens the conversation, with its field ready.
  services.chat.push(local_service::Simulation(1, world()).presences());
  services.chat.push(local_service::Simulation::friends_list());
  w.click(w.button_in(chat.chat_chrome.get(), QStringLiteral("Friends and private messages")));
  View* friends = start.delegate->overlays().views(OverlayKind::Friends).overlay.get();
  ASSERT_TRUE(spin_until(
      [&] { return !friends->hidden() && w.button_in(friends, QStringLiteral("Click to write a private message")); },
      kTurns));
  w.click(w.button_in(friends, QStringLiteral("Click to write a private message")));
  app::platform::TextField* field = start.delegate->social().conversation_input.get();
  ASSERT_TRUE(spin_until([&] { return field->line_edit()->hasFocus(); }, kTurns));
  w.type('f', 256);
  EXPECT_EQ(field->text().toStdString(), std::string(255, 'f'));
  EXPECT_TRUE(spin_until([&] { return w.note_shown(); }, 300));
  w.hide_note();
  w.paste(far);
  EXPECT_EQ(field->text().toStdString(), std::string(255, 'f')) << "nothing it holds is cut";
  w.enter();
  ASSERT_TRUE(spin_until([&] { return has(received(services, true), std::string(255, 'f')); }, kTurns));
  EXPECT_EQ(start.delegate->model().stage(), app::connection::ConnectionStage::Connected);
}

}  // namespace
