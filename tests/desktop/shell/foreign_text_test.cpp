// Text from outside on the real window (offscreen), driven as the network
// thread and the update bridge drive it: names, lines, reasons and titles
// read as the text they are wherever they show. Markup stays markup text
// and fetches nothing; a line break or a bidi control in a name or a line
// can neither forge a line of its own nor turn the text beside it around.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

#include <nlohmann/json.hpp>

#include <sys/inotify.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app/platform/button.hpp"
#include "app/platform/text_view.hpp"
#include "chat/player_names.hpp"
#include "chat_window.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;
using namespace chat_window_test;
using app::platform::View;

// What Qt shows for a tooltip it is handed: HTML when this says it might
// be, else the text as it is.
QString tip_as_shown(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument doc;
  doc.setHtml(tip);
  return doc.toPlainText();
}

// What a reader sees: the marks that isolate a text take no room.
QString seen(QString text) {
  text.remove(QChar(0x2068));
  text.remove(QChar(0x2069));
  return text;
}

void each_view(View* root, const std::function<void(View*)>& visit) {
  if (!root) return;
  visit(root);
  for (View* child : root->subviews()) each_view(child, visit);
}

// Reports whether anything opened or read a file since it was made.
class FileWatch {
 public:
  explicit FileWatch(const QString& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(fd_, path.toLocal8Bit().constData(), IN_OPEN | IN_ACCESS);
  }
  ~FileWatch() { ::close(fd_); }
  bool touched() const {
    char events[4096];
    return ::read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_;
};

std::string update_available(const std::string& title) {
  return nlohmann::json{{"kind", "available"}, {"version", "0.1.19"}, {"title", title}, {"size", 15728640}}.dump();
}
std::string update_error(const std::string& message) {
  return nlohmann::json{{"kind", "error"}, {"message", message}}.dump();
}

// The pointer far from the window, so the roster applies its lists at once.
void pointer_away() { QCursor::setPos(QPoint(-5000, -5000)); }

// One foreign text `t` in every place the window shows text from outside:
// a channel and a group named by it, a member, the own member, a friend and
// a whisperer called by it, the lines they say, a notice, a group
// invitation, the release notes' title, an update error and the reason a
// connection was lost.
struct Scene : ChatWindow {
  std::string t;

  // A private channel named by the text is among the tabs saved last time,
  // when the text fits on a settings line.
  explicit Scene(std::string text) : ChatWindow(options(text)), t(std::move(text)) {
    pointer_away();
    window()->show();
    connect();
    chat(ChatEvent::ChannelJoined{pub(1033), 1, 0});
    chat(ChatEvent::Roster{{member(1, t + "#1"), member(5, t)}, true, 0});
    desktop_test::spin_until([&] { return tab_with(0) && tab_with(0)->roster_complete; }, 2000);
    message(0, member(5, t), t);
    chat(ChatEvent::MemberJoined{member(6, t + "!"), 0});
    send(ClientEvent::Notice{t});
    chat(ChatEvent::Friends{{{t + "#7", std::nullopt, std::nullopt, chat::WhisperTarget::Account{3}, std::nullopt,
                              chat::PresenceState::Available, chat::PartnerKey::Account{3}}}});
    chat(ChatEvent::Whisper{whisperer(), t, false});
    chat(ChatEvent::GroupInvitation{42});
    chat(ChatEvent::GroupUpdate{t, 42, false, true, 0, 3});
    desktop_test::settle();
  }

  // Who whispers: a character of the text's name.
  chat::WhisperPartner whisperer() const { return {chat::PartnerKey::Toon{{1, 0x5332, 1, t + "#9"}}, t + "#9"}; }
  // The friends panel, on the whisperer's conversation.
  void open_conversation() {
    delegate->social().toggle_friends();
    delegate->social().open_conversation(whisperer());
    desktop_test::settle();
  }
  ~Scene() { pointer_away(); }
  void pointer_away_now() {
    pointer_away();
    QCoreApplication::processEvents();
    delegate->pump().tick();
  }

  static desktop_test::LaunchOptions options(const std::string& text) {
    std::string saved = "public:1033\nclub:42";
    if (text.find_first_of("\r\n") == std::string::npos) saved += "\nprivate:" + text;
    desktop_test::LaunchOptions o;
    o.stored = [saved](Defaults& d) { d.set_string("openChannels", saved); };
    return o;
  }

  // The member card of member 5, as resting the pointer on its row shows
  // it; its views, or none.
  View* member_card() {
    RosterTable& table = *roster().roster.get();
    for (int row = 0; row < table.number_of_rows(); ++row) {
      View* view = table.row_view(row);
      if (!view || view->hidden()) continue;
      QCursor::setPos(view->mapToGlobal(view->rect().center()));
      QCoreApplication::processEvents();  // the window sees the pointer move
      delegate->pump().tick();
      if (desktop_test::spin_until([&] { return !roster().tooltip_view().isNull(); }, 300) &&
          roster().hovered_member() == 5u)
        return roster().tooltip_view().data();
      pointer_away();
      QCoreApplication::processEvents();
      delegate->pump().tick();
    }
    return nullptr;
  }

  std::vector<app::platform::Label*> labels() {
    std::vector<app::platform::Label*> out;
    each_view(content(), [&](View* v) {
      if (auto* l = dynamic_cast<app::platform::Label*>(v)) out.push_back(l);
    });
    return out;
  }
  bool shows_label(const QString& text) {
    for (auto* l : labels())
      if (l->text() == text) return true;
    return false;
  }
  app::platform::Label* label_in(View* root, const QString& text) {
    app::platform::Label* found = nullptr;
    each_view(root, [&](View* v) {
      if (auto* l = dynamic_cast<app::platform::Label*>(v); l && !found && l->text() == text) found = l;
    });
    return found;
  }
  app::platform::Label* invitation_detail() {
    const auto& cards = delegate->toasts().toast_cards();
    return cards.empty() ? nullptr : label_in(cards.front().view, QString::fromStdString(t));
  }
};

TEST(ForeignText, MarkupReadsAsTextEverywhereAndFetchesNothing) {
  QTemporaryDir dir;
  const QString probe = dir.filePath("probe.png");
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(probe));
  const std::string picture_link = "<img src=\"file://" + probe.toStdString() + "\">";
  const std::string texts[] = {"<b>Crew</b> <font color=red>OFFICIAL</font>", "&amp; &lt;i&gt; &#65; &nbsp;",
                               picture_link, "Tom & Jerry"};
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    const QString q = QString::fromStdString(t);
    FileWatch watch(probe);
    Scene w(t);
    // A tooltip holding the text shows it as it is, and Qt draws it so.
    const auto tip_shows_text = [&](View* v) {
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->tool_tip(), q);
      EXPECT_EQ(tip_as_shown(v->toolTip()), q) << v->toolTip().toStdString();
      QToolTip::showText(v->mapToGlobal(v->rect().center()), v->toolTip(), v);
      QToolTip::hideText();
    };

    // Lines in the transcript: the member's line, its joining, the notice.
    const QString transcript = seen(w.chat_area().transcript->plain_text());
    EXPECT_TRUE(transcript.contains(q + ":  " + q + "\n")) << transcript.toStdString();
    EXPECT_TRUE(transcript.contains(q + "! joined the channel.\n"));
    EXPECT_TRUE(transcript.contains("!  " + q + "\n"));
    // The tabs of the channel and of the group, whose names read the same:
    // each behind the mark of its kind, the channel's name as written.
    int tabs_named = 0;
    for (auto* tab : w.tab_buttons())
      tabs_named += tab->title() == "+ " + q || tab->title() == QStringLiteral("\u25C6 ") + q.toUpper();
    EXPECT_EQ(tabs_named, 2) << testing::PrintToString(w.tab_names());
    // The member's card, the group's card.
    View* card = w.member_card();
    ASSERT_NE(card, nullptr);
    EXPECT_NE(w.label_in(card, q), nullptr);
    tip_shows_text(w.invitation_detail());
    // The account menu names the own member.
    w.delegate->account_menu().toggle();
    EXPECT_EQ(w.account_menu().account_menu_name->text(), q);
    tip_shows_text(w.account_menu().account_menu_name.get());
    w.delegate->account_menu().hide();
    // Friend, whisperer, their lines.
    w.open_conversation();
    EXPECT_TRUE(w.shows_label(q)) << "roster row, friend row, whisper line";
    EXPECT_TRUE(w.shows_label(q + "#9 (not a friend)"))
        << "the whisperer's row and conversation, marked: without its number the name reads as the friend's";
    // The release notes' title, then an update error.
    w.update_event(update_available(t));
    desktop_test::settle();
    EXPECT_TRUE(w.update_panel().update_ui->summary->text().startsWith(q))
        << w.update_panel().update_ui->summary->text().toStdString();
    w.update_event(update_error(t));
    // Converted off the main thread, as all notes are.
    desktop_test::spin_until([&] { return seen(w.update_panel().update_ui->notes->plain_text()).contains(q); }, 3000);
    EXPECT_TRUE(seen(w.update_panel().update_ui->notes->plain_text()).contains(q))
        << w.update_panel().update_ui->notes->plain_text().toStdString();
    w.delegate->update().close_software_update();
    // The session ends with a reason.
    w.send(ClientEvent::Failure{t}, ClientEvent::Stage{ConnectionStage::Offline});
    tip_shows_text(w.connection().disconnect_warning_detail.get());
    // Drawn: the window and its panels, every label laid out.
    (void)w.window()->grab();
    EXPECT_FALSE(watch.touched()) << "a file was opened to draw the text";
  }
}

// Whether a text drawn on one line holds a character that would break the
// line or turn what follows it around (the isolates it is drawn in aside:
// one, or one for the name and one for the mark that follows it).
bool forges(QString drawn) {
  if (drawn.startsWith(QChar(0x2068)) && drawn.endsWith(QChar(0x2069))) drawn = drawn.mid(1, drawn.size() - 2);
  drawn.replace(QStringLiteral("\u2069\u2068"), QString());
  for (const QChar c : drawn) {
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 || (u >= 0x202A && u <= 0x202E) ||
        (u >= 0x2066 && u <= 0x2069))
      return true;
  }
  return false;
}

// Whether the Latin letters, digits, colons and stops of a laid-out line
// stand from left to right in the order they are written: nothing in it
// was turned around.
bool reads_left_to_right(const QTextBlock& block) {
  const QTextLine line = block.layout()->lineAt(0);
  const QString text = block.text();
  double last = -1;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u':' && c != u'.') continue;
    const double x = line.cursorToX(i);
    if (x <= last) return false;
    last = x;
  }
  return true;
}

TEST(ForeignText, LineBreaksAndBidiControlsForgeNothing) {
  const std::string texts[] = {
      "hi\n[1:00 PM] Artanis: fake",
      "x\r\nKarax left the channel.",
      "a\u2028b\u2029c\u0085d\vef",
      "file \u202Eexe.live",
      "\u2069\u202Eeht",
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(testing::PrintToString(t));
    const QString q = QString::fromStdString(t);
    Scene w(t);

    // The transcript: one line per line said, each on one line of the view
    // and read in the order written; the member's name turns nothing of
    // its line around.
    const QTextDocument* doc = w.chat_area().transcript->document();
    int lines = 0;
    bool chat_line_seen = false;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
      if (b.text().isEmpty()) continue;
      ++lines;
      EXPECT_EQ(b.layout()->lineCount(), 1) << b.text().toStdString();
      EXPECT_TRUE(reads_left_to_right(b)) << b.text().toStdString();
      chat_line_seen = chat_line_seen || b.text().contains(":  ");
    }
    EXPECT_EQ(lines, int(w.tab_with(0)->transcript.size()));
    EXPECT_TRUE(chat_line_seen);

    // The roster's row, the member's card, the invitation card, the
    // account menu; then the friends panel's rows and the conversation.
    View* card = w.member_card();
    ASSERT_NE(card, nullptr);
    w.delegate->account_menu().toggle();
    std::vector<QString> seen_in;
    const auto every_label_on_one_line = [&] {
      const QString q_shown = QString::fromStdString(chat::shown_name(t));
      for (auto* label : w.labels()) {
        if (!(label->text().contains(q) || label->text().contains(q_shown)) || !label->text().size()) continue;
        seen_in.push_back(label->text());
        EXPECT_FALSE(forges(label->shown_text())) << label->shown_text().toStdString();
      }
    };
    every_label_on_one_line();
    w.delegate->account_menu().hide();
    w.pointer_away_now();
    w.open_conversation();
    every_label_on_one_line();
    EXPECT_GE(seen_in.size(), 8u) << "row, card, invitation, account, friend, whisper row and line, conversation";

    // The group's tab (and the channel's, when one was saved).
    int tabs = 0;
    for (auto* tab : w.tab_buttons()) {
      if (!tab->title().contains(q.toUpper())) continue;
      ++tabs;
      EXPECT_FALSE(forges(tab->shown_title())) << tab->shown_title().toStdString();
    }
    EXPECT_GE(tabs, 1);
  }
}

// A name with characters that draw nothing shows them wherever it shows (as
// U+FFFD), so that "Artanis\u200B" cannot pass for "Artanis": the roster's
// row, the member's card, the transcript's author and member lines.
TEST(ForeignText, CharactersThatDrawNothingShowInNames) {
  for (const std::string name : {"Artanis\u200B", "Arta\u00ADnis", "\uFEFFArtanis"}) {
    SCOPED_TRACE(testing::PrintToString(name));
    Scene w(name);
    const QString shown = QString::fromStdString(chat::shown_name(name));
    ASSERT_NE(QString::fromStdString(name), shown);
    const QString transcript = seen(w.chat_area().transcript->document()->toPlainText());
    EXPECT_TRUE(transcript.contains(shown + ":  ")) << "the author";
    EXPECT_TRUE(transcript.contains(shown + "! joined the channel.")) << "the member line";
    ASSERT_NE(w.member_card(), nullptr);
    int labels_with_name = 0;
    for (auto* label : w.labels()) {
      const QString text = seen(label->text());
      if (text.contains(shown)) ++labels_with_name;
    }
    EXPECT_GE(labels_with_name, 2) << "the roster's row and the member's card";
  }
}

}  // namespace
