#pragma once

// A user at the launched window, against the local service's servers on
// loopback with members talking in General: keys and clicks go to the
// window as a user sends them, each key stamped with the time it was typed
// and arriving when the test's clock says; the network thread's events
// reach the window one at a time, as a slow server's do. What the chat
// server took is read back from its requests.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shown_button.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/shell/app_delegate.hpp"
#include "chat_records.hpp"
#include "connection_app.hpp"
#include "live_start.hpp"
#include "simulation.hpp"

namespace typing_test {

using app::desktop::OverlayKind;
using app::desktop::PointerButton;
using app::platform::View;
using desktop_test::spin_until;
using peers::ChannelKey;

// Generous: a loaded machine may take seconds per round trip.
constexpr int kTurns = 3000;

// A loopback port that refuses every connection: bound, so nobody else
// takes it, and never listening.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      ADD_FAILURE() << "no port to refuse connections on";
    port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// The sessions of the real network thread against `services`; while `down`
// holds, the Game Service's address refuses the connection, as a service
// that stopped does.
inline app::connection::SessionRunner sessions(const connection_test::Services& services, std::uint16_t refusing,
                                               std::shared_ptr<std::atomic<bool>> down) {
  app::connection::SessionOptions gone = services.options();
  gone.settings.regional_port = refusing;
  return [up = app::connection::session_runner(services.options()), gone = app::connection::session_runner(gone), down](
             app::connection::CommandReceiver& commands, app::connection::EventSender& events, bool fresh,
             std::vector<chat::ChatChannel> channels) {
    return (*down ? gone : up)(commands, events, fresh, std::move(channels));
  };
}

struct Session {
  connection_test::Services services;
  RefusingPort refusing;
  std::shared_ptr<std::atomic<bool>> service_down = std::make_shared<std::atomic<bool>>(false);
  connection_test::Start start;
  int polls = 0;

  explicit Session(connection_test::SignIn sign_in = {.web_challenge = false})
      : services(local_service::simulated_world(12), sign_in),
        start(sessions(services, refusing.port(), service_down), true) {
    start.delegate->state().window->set_arrival_clock([this] { return arrival_clock; });
    activate();
  }

  QWidget* window() { return start.delegate->state().window.get(); }
  QWindow* handle() { return window()->windowHandle(); }
  // The window takes the keyboard, as the window manager gives it when the
  // user comes back to it.
  void activate() {
    window()->show();
    window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window()));
  }
  app::desktop::ChatController& chat() { return start.delegate->chat(); }
  app::desktop::ConnectionController& connection() { return start.delegate->connection(); }
  View* panel(OverlayKind kind) { return start.delegate->overlays().views(kind).overlay.get(); }
  bool panel_open(OverlayKind kind) { return !panel(kind)->hidden(); }
  std::string title() { return connection().connection_title->text().toStdString(); }
  // The chat area shows: no panel stays over it.
  bool chat_area_shown() { return !start.delegate->overlays().any_staying() && chat().composer->isVisible(); }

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
  // Relays for a while longer: lines that come meanwhile show that nothing
  // more was on its way.
  void relay_on() {
    relay_until([&, seen = polls + 40] { return polls > seen; });
  }
  // Signed in, General joined and its members listed: the composer takes
  // what is typed.
  bool ready() { return start.signed_in() && chat().keyboard_home() != nullptr; }
  // Signs in, through the sign-in page when it asks.
  bool sign_in() {
    bool submitted = false;
    return relay_until([&] {
      submitted = submitted || submit_sign_in_page();
      return ready();
    });
  }
  // The user signs in on the sign-in page, once it shows; false before.
  bool submit_sign_in_page() {
    auto* login = start.login();
    if (!login || !login->web_view()->page()->title().startsWith("Sign in")) return false;
    login->web_view()->page()->runJavaScript(
        "document.getElementById('password').value = 'secret'; document.getElementById('sign-in').click();");
    return true;
  }

  // When the user types, by the keyboard's clock (milliseconds), and when
  // the keys arrive, by the window's: each key comes a moment after the one
  // before, as a person types. Keys tell their time while `stamped` holds,
  // else they tell none (0).
  std::uint64_t key_clock = 1'000'000;
  std::uint64_t arrival_clock = 5'000;
  bool stamped = true;
  // The user stops typing for a while, and the window waits for events
  // meanwhile.
  void pause() {
    key_clock += 30'000;
    arrival_clock += 30'000;
    idle();
  }
  // The window waits for events a moment, as it does between keys.
  static void idle() {
    QEventLoop idle;
    QTimer::singleShot(50, &idle, &QEventLoop::quit);
    idle.exec();
  }
  // The window is busy for `busy` milliseconds, and `text` (letters and
  // Returns) typed meanwhile waits in its queue: the keys arrive together
  // once it is done.
  void typed_while_busy(const QString& text, std::uint64_t busy) {
    QEventLoop loop;
    QMetaObject::invokeMethod(
        window(), [this, busy] { arrival_clock += busy; }, Qt::QueuedConnection);
    for (QChar c : text) {
      const bool newline = c == u'\n';
      const Qt::Key code = newline ? Qt::Key_Return : Qt::Key(QTest::asciiToKey(char(c.unicode())));
      const QString typed = newline ? QStringLiteral("\r") : QString(c);
      for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        auto* event = new QKeyEvent(type, code, Qt::NoModifier, typed);
        event->setTimestamp(stamped ? key_clock : 0);
        QCoreApplication::postEvent(handle(), event);
      }
      key_clock += 30;
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    loop.exec();
  }
  // A key goes down and up (or `only` the one), stamped with its time, at
  // the window as the platform hands it over, whether or not it is the
  // active one (without a window manager the keys go to the window under
  // the pointer); `repeat` as the platform repeats a key held down.
  void key(Qt::Key key, const QString& text = {}, QEvent::Type only = QEvent::None) {
    if (only == QEvent::None) {
      send(key, text, {QEvent::KeyPress, QEvent::KeyRelease});
    } else {
      send(key, text, {only});
    }
  }
  // The platform repeats the key held down, as a release and a press at
  // one time, marked as repeats or not, or as a press alone.
  enum class Repeats { Marked, Unmarked, PressesOnly };
  void repeat(Qt::Key key, const QString& text, Repeats repeats) {
    if (repeats == Repeats::PressesOnly) {
      send(key, text, {QEvent::KeyPress});
    } else {
      send(key, text, {QEvent::KeyRelease, QEvent::KeyPress}, repeats == Repeats::Marked);
    }
  }
  // The next key's stamp, when not the keyboard's clock: a stamp of another
  // source, or of the keyboard's clock gone back.
  std::optional<std::uint64_t> next_stamp;
  // The window the keys go to while it is not the main one: a dialog over
  // it that holds the keyboard.
  QWindow* typing_at = nullptr;
  // `types` of the key's events, one after the other at one time.
  void send(Qt::Key key, const QString& text, std::initializer_list<QEvent::Type> types, bool marked = false,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const std::uint64_t stamp = next_stamp.value_or(stamped ? key_clock : 0);
    next_stamp.reset();
    for (const QEvent::Type type : types) {
      QKeyEvent event(type, key, modifiers, text, marked);
      event.setTimestamp(stamp);
      QCoreApplication::sendEvent(typing_at ? typing_at : handle(), &event);
    }
    key_clock += 30;
    arrival_clock += 30;
  }
  // `text` goes on the clipboard and the user pastes it with Ctrl+V.
  void paste(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    send(Qt::Key_V, QStringLiteral("\x16"), {QEvent::KeyPress, QEvent::KeyRelease}, false, Qt::ControlModifier);
  }
  // The platform's input method hands its text (or its pending text) to
  // what holds the keyboard.
  void compose(const QString& commit, const QString& pending = {}) {
    QInputMethodEvent composed(pending, {});
    composed.setCommitString(commit);
    QObject* focus = handle()->focusObject();
    ASSERT_NE(focus, nullptr);
    QCoreApplication::sendEvent(focus, &composed);
  }
  // Each character as the user types it into the window: a key of its own;
  // Return for "\n", Tab for "\t", Backspace for "\b", Delete for "\x7f",
  // the arrows for "←" and "→"; and a letter beyond ASCII with its dead
  // key: the input method takes both presses, shows the dead key pending
  // and hands over the letter; the keys' releases come through.
  void type(const QString& text) {
    for (QChar c : text) {
      if (c == u'\n') {
        key(Qt::Key_Return, QStringLiteral("\r"));
      } else if (c == u'\t') {
        key(Qt::Key_Tab, QString(c));
      } else if (c == u'\b') {
        key(Qt::Key_Backspace, QString(c));
      } else if (c == u'\x7f') {
        key(Qt::Key_Delete, QString(c));
      } else if (c == u'\u2190' || c == u'\u2192') {
        key(c == u'\u2190' ? Qt::Key_Left : Qt::Key_Right);
      } else if (c.unicode() < 0x80) {
        key(QTest::asciiToKey(char(c.unicode())), QString(c));
      } else {
        compose({}, QStringLiteral("\u00b4"));
        key(Qt::Key_Dead_Acute, {}, QEvent::KeyRelease);
        compose(QString(c));
        key(QTest::asciiToKey(char(QString(c).normalized(QString::NormalizationForm_D).at(0).unicode())), {},
            QEvent::KeyRelease);
      }
    }
  }
  // What the composer shows after `keys` typed into it empty, up to the
  // first Return: the keys edit the line as a line editor does.
  static QString shown(const QString& keys) {
    QString line;
    qsizetype at = 0;
    for (QChar c : keys) {
      if (c == u'\n') break;
      if (c == u'\b') {
        if (at > 0) line.remove(--at, 1);
      } else if (c == u'\x7f') {
        if (at < line.size()) line.remove(at, 1);
      } else if (c == u'\u2190') {
        at = std::max<qsizetype>(at - 1, 0);
      } else if (c == u'\u2192') {
        at = std::min(at + 1, line.size());
      } else {
        line.insert(at++, c);
      }
    }
    return line;
  }
  // The lines `keys` send, each as the composer shows it at its Return.
  static std::vector<QString> lines(const QString& keys) {
    std::vector<QString> out;
    QStringList parts = keys.split(u'\n');
    parts.removeLast();
    for (const QString& part : parts) out.push_back(shown(part));
    return out;
  }
  // The pointer moves onto the view and clicks, as a user's does.
  void click(View* view, Qt::MouseButton button = Qt::LeftButton) {
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    click_at(view->mapTo(window(), view->rect().center()), button);
  }
  void click_at(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseMove(handle(), at);
    QTest::mouseClick(handle(), button, {}, at);
  }
  // A menu of the window is open: the composer's own, or one of the menu
  // bar's.
  static QMenu* open_menu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
  // The composer's own menu, with a right click on it.
  void open_composer_menu() {
    click(chat().composer.get(), Qt::RightButton);
    ASSERT_TRUE(spin_until([] { return open_menu() != nullptr; }, kTurns));
  }
  // `typed` at `field`'s own menu, opened with a right click on the field
  // and closed with Escape.
  void type_at_field_menu(QWidget* field, const QString& typed) {
    ASSERT_NE(field, nullptr);
    click_at(field->mapTo(window(), field->rect().center()), Qt::RightButton);
    ASSERT_TRUE(spin_until([] { return open_menu() != nullptr; }, kTurns));
    type(typed);
    key(Qt::Key_Escape, QStringLiteral("\x1b"));
    ASSERT_TRUE(spin_until([] { return open_menu() == nullptr; }, kTurns));
  }
  // The menu bar's menu of that title, with a click on its title.
  void open_bar_menu(const QString& title) {
    QAction* item = click_bar_title(title);
    ASSERT_TRUE(spin_until([&] { return open_menu() && open_menu()->menuAction() == item; }, kTurns));
  }
  // A click on the menu bar's title (which closes its menu when open); the
  // title's item, null when there is none.
  QAction* click_bar_title(const QString& title) {
    QMenuBar* bar = static_cast<QMainWindow*>(window())->menuBar();
    const QList<QAction*> items = bar->actions();
    const auto item = std::find_if(items.begin(), items.end(), [&](QAction* a) { return a->text() == title; });
    EXPECT_NE(item, items.end());
    if (item == items.end()) return nullptr;
    click_at(bar->mapTo(window(), bar->actionGeometry(*item).center()));
    return *item;
  }
  PointerButton* button_in(View* root, const QString& name) { return desktop_test::shown_button(root, name); }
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
  // The connection panel's button, as it reads now (CANCEL or RECONNECT).
  void press_panel_button(const QString& name) {
    ASSERT_EQ(connection().connection_button->title(), name);
    click(connection().connection_button.get());
  }
  // The connection is lost and the attempt RECONNECT makes on the warning
  // fails, as while the service is down: "COULDN’T CONNECT" on the blue
  // panel. Then the service is back.
  void fail_to_reconnect() {
    *service_down = true;
    services.chat.drop_connections();
    ASSERT_TRUE(relay_until([&] { return panel_open(OverlayKind::DisconnectWarning); }));
    click(button_in(panel(OverlayKind::DisconnectWarning), QStringLiteral("RECONNECT")));
    ASSERT_TRUE(relay_until([&] { return connection().error_shown(); }));
    ASSERT_EQ(title(), "COULDN\u2019T CONNECT");
    *service_down = false;
  }

  // What the chat server received: the channel messages, each with the
  // public channel it went to ("text in 1033"), and the joins of `channel`.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& r : services.chat.requests())
      if (r.message) out.push_back(said(r.message->text, r.channel.value_or(ChannelKey{})));
    return out;
  }
  static std::string said(const std::string& text, const ChannelKey& channel) {
    return text + " in " + std::to_string(channel.number);
  }
  std::size_t joins(const ChannelKey& channel) const {
    std::size_t n = 0;
    for (const auto& r : services.chat.requests()) n += r.join && peers::channel_key(*r.join) == channel;
    return n;
  }
};

}  // namespace typing_test
