// Typing end to end: the real window and its network thread against the
// local service's servers on loopback, with members talking in General.
// The user types a line at once after a step that leaves the composer
// waiting for its channel (a join, a reconnection, a sign-in), or after a
// click on the transcript: keys and clicks go to the window as a user sends
// them, and a letter made with a dead key arrives as the platform's input
// method hands it over, as its text. The network thread's events reach the
// window one at a time, so the answers come after the typing, as a slow
// server's do. Every line reaches the chat server whole, once, in order and
// in the channel it was typed for; no join is lost or repeated.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "chat_records.hpp"
#include "connection_app.hpp"
#include "live_start.hpp"
#include "simulation.hpp"

namespace {

using app::desktop::OverlayKind;
using app::desktop::PointerButton;
using app::platform::View;
using desktop_test::spin_until;
using peers::ChannelKey;

// Generous: a loaded machine may take seconds per round trip.
constexpr int kTurns = 3000;

struct Session {
  connection_test::Services services{local_service::simulated_world(12), connection_test::SignIn{false}};
  connection_test::Start start{services, true};
  int polls = 0;

  Session() {
    window()->show();
    window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window()));
  }

  QWidget* window() { return start.delegate->state().window.get(); }
  QWindow* handle() { return window()->windowHandle(); }
  app::desktop::ChatController& chat() { return start.delegate->chat(); }
  View* panel(OverlayKind kind) { return start.delegate->overlays().views(kind).overlay.get(); }
  bool panel_open(OverlayKind kind) { return !panel(kind)->hidden(); }

  // Hands the window every event the network thread has sent; now and
  // then a member says something in General.
  void relay() {
    if (polls++ % 20 == 0)
      services.chat.push_to_channel(
          ChannelKey::public_channel(1033),
          [n = polls](const auto& p, const auto&, std::uint8_t slot) -> error::Result<std::vector<peers::Bytes>> {
            auto record =
                peers::records::chat_message(p, native::model::ChatMessage{slot, 201, "line " + std::to_string(n)});
            if (!record) return error::fail(record.error());
            return std::vector<peers::Bytes>{std::move(*record)};
          });
    while (start.relay_one()) {
    }
  }
  bool relay_until(const std::function<bool()>& done) {
    return spin_until(
        [&] {
          relay();
          return done();
        },
        kTurns);
  }
  // Relays up to and with the event of that kind ("stage 5").
  bool relay_through(const std::string& kind) {
    bool relayed = false;
    return spin_until([&] { return relayed = relayed || start.relay_one() == kind; }, kTurns);
  }
  // Signed in, General joined and its members listed: the composer takes
  // what is typed.
  bool ready() { return start.signed_in() && chat().keyboard_home() != nullptr; }

  // Each character as the user types it: a key of its own, Return for
  // "\n", and a letter beyond ASCII as the input method's text once its
  // dead key and letter have been pressed.
  void type(const QString& text) {
    for (QChar c : text) {
      if (c == u'\n') {
        QTest::keyClick(handle(), Qt::Key_Return);
      } else if (c.unicode() < 0x80) {
        QTest::keyClick(handle(), char(c.unicode()));
      } else {
        QInputMethodEvent composed;
        composed.setCommitString(QString(c));
        QObject* focus = QGuiApplication::focusObject();
        ASSERT_NE(focus, nullptr);
        QCoreApplication::sendEvent(focus, &composed);
      }
    }
  }
  void click(View* view) {
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    QTest::mouseClick(handle(), Qt::LeftButton, {}, view->mapTo(window(), view->rect().center()));
  }
  PointerButton* button_in(View* root, const QString& name) {
    for (View* v : root->subviews()) {
      if (auto* b = dynamic_cast<PointerButton*>(v);
          b && (b->title() == name || b->toolTip() == name) && b->isVisible())
        return b;
      if (PointerButton* inside = button_in(v, name)) return inside;
    }
    return nullptr;
  }
  PointerButton* join_button() {
    for (const auto& v : chat().tab_bar_views())
      if (auto* b = dynamic_cast<PointerButton*>(v.data()); b && b->title() == QStringLiteral("+")) return b;
    return nullptr;
  }
  // The join dialog, opened with the tab strip's "+", with `channel` typed
  // into its field.
  void open_join_dialog(const QString& channel) {
    click(join_button());
    ASSERT_TRUE(spin_until([&] { return panel_open(OverlayKind::Join); }, kTurns));
    type(channel);
  }

  // What the chat server received: the channel messages, each with the
  // channel it went to, and the joins of `channel`.
  std::vector<std::pair<std::string, ChannelKey>> messages() const {
    std::vector<std::pair<std::string, ChannelKey>> out;
    for (const auto& r : services.chat.requests())
      if (r.message) out.emplace_back(r.message->text, r.channel.value_or(ChannelKey{}));
    return out;
  }
  std::size_t joins(const ChannelKey& channel) const {
    std::size_t n = 0;
    for (const auto& r : services.chat.requests()) n += r.join && peers::channel_key(*r.join) == channel;
    return n;
  }
};

// The user's steps before typing, each as a user takes them; the channel
// the typed line is for, and whether it waits for that channel's join,
// shown in the composer meanwhile under the transcript's "Joining …" line.
struct Sequence {
  const char* name;
  std::function<void(Session&)> before;
  ChannelKey channel;
  bool waits_for_join = false;
};

TEST(TypingEndToEnd, ALineTypedAtOnceReachesItsChannelWhole) {
  connection_test::prepare();
  const ChannelKey general = ChannelKey::public_channel(1033);
  const ChannelKey other = ChannelKey::public_channel(1035);
  const auto signed_in = [](Session& s) { ASSERT_TRUE(s.relay_until([&] { return s.ready(); })); };
  const Sequence sequences[] = {
      {"right after a sign-in, while CONNECTED shows",
       [](Session& s) {
         ASSERT_TRUE(s.relay_through("stage 5"));
         ASSERT_TRUE(s.panel_open(OverlayKind::Connection));
       },
       general},
      {"right after RECONNECT",
       [&](Session& s) {
         signed_in(s);
         s.services.chat.drop_connections();
         ASSERT_TRUE(s.relay_until([&] { return s.panel_open(OverlayKind::DisconnectWarning); }));
         s.click(s.button_in(s.panel(OverlayKind::DisconnectWarning), QStringLiteral("RECONNECT")));
       },
       general},
      {"right after JOIN in the join dialog",
       [&](Session& s) {
         signed_in(s);
         s.open_join_dialog("1035");
         s.click(s.button_in(s.panel(OverlayKind::Join), QStringLiteral("JOIN")));
       },
       other, true},
      {"right after Return in the join dialog",
       [&](Session& s) {
         signed_in(s);
         s.open_join_dialog("1035\n");
       },
       other, true},
      {"right after /join in the composer",
       [&](Session& s) {
         signed_in(s);
         s.type("/join 1035\n");
       },
       other, true},
      {"right after a click on the transcript",
       [&](Session& s) {
         signed_in(s);
         s.click(s.chat().transcript.get());
         ASSERT_NE(QGuiApplication::focusObject(), s.chat().composer->line_edit());
       },
       general},
  };
  // Its first letter made with a dead key.
  const QString line = QStringLiteral("\u00e9t\u00e9 typed at once");
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    Session s;
    sequence.before(s);
    if (testing::Test::HasFatalFailure()) return;
    s.type(line + "\n");
    if (sequence.waits_for_join) {
      EXPECT_EQ(s.chat().composer->text(), line);
      EXPECT_TRUE(s.chat().transcript->plain_text().contains(QStringLiteral("Joining Public 1035\u2026")))
          << s.chat().transcript->plain_text().toStdString();
    }
    if (!s.relay_until([&] { return !s.messages().empty() && s.ready(); })) {
      ADD_FAILURE() << "nothing sent; the composer holds \"" << s.chat().composer->text().toStdString() << "\"";
      continue;
    }
    // Lines that came meanwhile show that nothing more was on its way.
    s.relay_until([&, seen = s.polls + 40] { return s.polls > seen; });
    const std::vector<std::pair<std::string, ChannelKey>> expected = {{line.toStdString(), sequence.channel}};
    EXPECT_EQ(s.messages(), expected);
    EXPECT_EQ(s.joins(other), sequence.channel == other ? 1u : 0u) << "the join asked for, once";
    EXPECT_TRUE(s.chat().composer->text().isEmpty()) << s.chat().composer->text().toStdString();
    EXPECT_TRUE(s.services.chat.failures().empty());
  }
}

}  // namespace
