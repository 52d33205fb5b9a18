// What the window shows, measured as it draws it: every label's text fits
// its frame in the fonts the window draws with, or is cut with "…" and
// says the whole in its tooltip, and a label of one line shows every glyph
// whole, descenders too; the chat scene covers the chat panel at any size;
// an invitation card is opaque and can be answered whatever else is open.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>
#include <QtTest/QTest>

#include <functional>

#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/settings/help_bubble.hpp"
#include "app/desktop/shell/construction.hpp"
#include "app/platform/label.hpp"
#include "app/platform/plain_text.hpp"
#include "app/platform/scroll_view.hpp"
#include "chat_window.hpp"
#include "test_images.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;
using namespace chat_window_test;
using app::platform::Label;
using app::platform::Rect;
using app::platform::Size;
using app::platform::View;

constexpr int kLong = 3000;  // 30 s of 10 ms turns

desktop_test::LaunchOptions with_images() {
  desktop_test::LaunchOptions o;
  o.resources = desktop_test::images_dir() + "/..";
  return o;
}

void collect(View* root, std::vector<Label*>& out) {
  if (auto* label = dynamic_cast<Label*>(root)) out.push_back(label);
  for (View* child : root->subviews()) collect(child, out);
}

// How `text` lays out at `width` in `font`, as a paragraph on its own: its
// lines, their height and the widest line (for one line, its width).
struct Extent {
  int lines = 0;
  double width = 0;
  double height = 0;
};
Extent extent(const QString& text, const QFont& font, double width, bool one_line) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(one_line ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  Extent e;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    ++e.lines;
    e.height += line.height();
    e.width = std::max(e.width, line.naturalTextWidth());
  }
  layout.endLayout();
  return e;
}

QString right_trimmed(QString s) {
  while (!s.isEmpty() && s.back().isSpace()) s.chop(1);
  return s;
}

// The ink of a picture drawn on a transparent ground: its coverage summed,
// and the rows it covers.
struct Ink {
  double sum = 0;
  int rows = 0;
};
Ink ink_of(const QImage& image) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    int row = 0;
    for (int x = 0; x < image.width(); ++x) row += qAlpha(line[x]);
    ink.sum += row;
    ink.rows += row > 0;
  }
  return ink;
}

// The ink of a one-line label as the window shows it, where the label and
// the views around it (up to a scroll view's clip, whose scrolling may hide
// anything) let it through, against the ink of the same line drawn with
// room to spare below it: the same, so no glyph is cut.
void expect_line_whole(Label* label, const std::string& name) {
  QRegion seen(label->rect());
  for (QWidget* w = label->parentWidget(); w && !dynamic_cast<app::platform::ClipView*>(w); w = w->parentWidget())
    seen &= QRect(label->mapFrom(w, QPoint(0, 0)), w->size());
  if (seen.isEmpty()) return;
  QImage shown(label->size(), QImage::Format_ARGB32_Premultiplied);
  shown.fill(Qt::transparent);
  label->render(&shown, QPoint(), seen, {});

  const Rect f = label->frame();
  Label whole(QString(), {0, 0, f.width, f.height + 100});
  if (label->attributed_text()) {
    whole.set_attributed_text(*label->attributed_text());
  } else {
    whole.set_text(label->cut() ? app::platform::without_isolates(label->shown_text()) : label->text());
    whole.set_truncates_tail(label->truncates_tail());
  }
  whole.set_label_font(label->shown_font());
  whole.set_text_color(label->text_color());
  whole.set_alignment(label->alignment());
  QImage drawn(whole.size(), QImage::Format_ARGB32_Premultiplied);
  drawn.fill(Qt::transparent);
  whole.render(&drawn, QPoint(), QRegion(), {});

  const Ink a = ink_of(shown);
  const Ink b = ink_of(drawn);
  EXPECT_TRUE(a.rows == b.rows && std::abs(a.sum - b.sum) <= b.sum * 0.002)
      << name << " is cut: " << a.rows << " of its " << b.rows << " rows of ink show, " << int(100 * a.sum / b.sum)
      << "% of its ink";
}

// Every label under `root`: what it shows fits its frame, and it shows its
// whole text, or it is cut because the text does not fit (wider than a
// one-line label, more lines than the frame holds), ending in "…" after a
// beginning of the text, with the whole text in its tooltip; a line shown
// on its own shows every glyph whole. An empty label shows nothing. The
// texts of `lines`, each shown by some label as its one line, are among
// those looked at.
void expect_every_label_fits(View* root, const std::string& when, const std::vector<QString>& lines = {}) {
  std::vector<Label*> labels;
  collect(root, labels);
  std::vector<QString> unseen = lines;
  int measured = 0;
  for (Label* label : labels) {
    const QString whole = app::platform::visible_controls(label->text());
    const QString shown = app::platform::without_isolates(label->shown_text());
    const std::string name = when + ": \"" + whole.toStdString() + "\"";
    if (whole.isEmpty()) {
      EXPECT_TRUE(shown.isEmpty()) << when << ": an empty label shows \"" << shown.toStdString() << "\"";
      continue;
    }
    if (label->frame().height <= 0 || label->frame().width <= 0) continue;
    ++measured;
    const Extent e = extent(shown, label->shown_font(), label->text_width(), label->truncates_tail());
    // One line is shown whole however tall it is; more must fit the frame.
    if (label->truncates_tail()) {
      EXPECT_LE(e.width, label->text_width() + 0.5) << name;
    } else if (e.lines > 1) {
      EXPECT_LE(e.height, label->frame().height + 0.5) << name << " shows \"" << shown.toStdString() << "\"";
    }
    if (e.lines == 1 && label->isVisible()) {
      expect_line_whole(label, name);
      std::erase(unseen, shown);
    }
    if (shown == whole) continue;
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << name << " is changed to \"" << shown.toStdString() << "\"";
    EXPECT_TRUE(whole.startsWith(right_trimmed(shown.chopped(1))))
        << name << " is cut to \"" << shown.toStdString() << "\", which does not begin it";
    const Extent needs = extent(whole, label->label_font(), label->text_width(), label->truncates_tail());
    const bool fits = label->truncates_tail() ? needs.width <= label->text_width() + 0.5
                                              : needs.lines <= 1 || needs.height <= label->frame().height + 0.5;
    EXPECT_FALSE(fits) << name << " fits its frame whole, yet shows \"" << shown.toStdString() << "\"";
    // A text that is already a shortening of a longer one (a connection
    // error) has the longer one as its tooltip.
    QString text = label->text();
    if (text.endsWith(QChar(0x2026))) text.chop(1);
    EXPECT_TRUE(label->tool_tip().contains(text)) << name << " is cut, so its tooltip says it all";
  }
  EXPECT_GT(measured, 0) << when;
  for (const QString& line : unseen) ADD_FAILURE() << when << ": no label shows \"" << line.toStdString() << "\"";
}

struct Window : ChatWindow {
  Window() : ChatWindow(with_images()) { window()->show(); }
};

// Each fixed label with the longest text it holds, in the window's fonts,
// at the least size and at 1180 x 780: the disconnect warning, the help
// bubbles, the account menu with a long channel, the roster heading with a
// filter, the cards of invitations to long-named groups.
TEST(WindowFit, EveryLabelFitsOrSaysItAllInItsTooltip) {
  for (const Size size : {kMinimumContentSize, Size{1180, 780}}) {
    Window w;
    w.window()->set_content_size(size);
    ASSERT_TRUE(desktop_test::spin_until([&] { return w.content()->frame().width == size.width; }, kLong));
    const std::string at = std::to_string(int(size.width)) + " wide";
    w.connect();
    w.join(priv("StarCraft II Strategy and Looking for Team"), 0,
           {member(7, "Ann#22"), member(8, "Bob#5"), member(9, "Raszagal#3")});
    expect_every_label_fits(w.content(), at + ", in a channel", {QStringLiteral("Raszagal")});

    w.delegate->account_menu().toggle();
    desktop_test::settle();
    ASSERT_FALSE(w.account_menu().account_menu_overlay->hidden());
    const QString detail = app::platform::without_isolates(w.account_menu().account_menu_detail->shown_text());
    EXPECT_TRUE(detail.endsWith(QChar(0x2026))) << detail.toStdString();
    expect_every_label_fits(w.content(), at + ", the account menu");
    w.delegate->account_menu().hide();

    w.delegate->roster().type_filter(QStringLiteral("a"));
    w.delegate->roster().type_filter(QStringLiteral("n"));
    desktop_test::settle();
    const QString heading = app::platform::without_isolates(w.roster().roster_heading->shown_text());
    EXPECT_TRUE(heading.endsWith(QStringLiteral("  /  an"))) << "the typed text in sight: " << heading.toStdString();
    expect_every_label_fits(w.content(), at + ", a filtered roster");

    for (std::uint32_t g : {11u, 12u})
      w.chat(ChatEvent::GroupUpdate{"The Longest Named Group Of Koprulu Sector Veterans", g});
    for (std::uint32_t g : {11u, 12u}) w.chat(ChatEvent::GroupInvitation{g});
    desktop_test::settle();
    expect_every_label_fits(w.content(), at + ", invitation cards");

    w.delegate->settings().show_settings();
    desktop_test::settle();
    for (int key : {2, 3, 10, 11, 12, 13, 14, 15, 16, 17}) {
      w.settings().help_tip_hovered(key, w.settings().settings_pages[0].data(), true);
      desktop_test::settle();
      if (View* bubble = w.settings().help_bubble.data())
        expect_every_label_fits(bubble, at + ", help bubble " + std::to_string(key));
      w.settings().help_tip_hovered(key, nullptr, false);
    }
    w.delegate->settings().close_settings();
    ASSERT_TRUE(desktop_test::spin_until([&] { return !w.delegate->overlays().any_visible(); }, kLong));

    w.send(ClientEvent::Failure{"the live Battle.net connection closed with a long reason"},
           ClientEvent::Stage{ConnectionStage::Offline});
    ASSERT_TRUE(w.connection().disconnect_warning_shown());
    expect_every_label_fits(w.content(), at + ", the disconnect warning");
    EXPECT_EQ(w.connection().disconnect_warning_detail->tool_tip().toStdString(),
              "the live Battle.net connection closed with a long reason")
        << "the message fits whole; its tooltip is the reason";

    // Then a failed attempt: the overlay shows the error shortened, whole in the
    // detail's tooltip.
    w.send(ClientEvent::Stage{ConnectionStage::SigningIn},
           ClientEvent::Failure{"could not reach the Battle.net Game Service at eu.actual.battle.net:1119 after "
                                "three attempts: the TLS handshake was refused by the peer"},
           ClientEvent::Stage{ConnectionStage::Offline});
    ASSERT_TRUE(w.connection().error_shown());
    expect_every_label_fits(w.content(), at + ", a connection error");
  }
}

// The short texts of the window's states, whole in whatever font: the
// connection overlay from "GETTING READY" (its step line empty) through the
// four steps to "CONNECTED", a channel whose member list is still loading,
// no channel at all, the friends panel with a friend who is online and
// the whispers of someone who is not a friend, and the conversation with
// them.
TEST(WindowFit, TheStatesShowTheirShortTextsWhole) {
  Window w;
  if (w.state().launch_check_running) w.update_event(R"({"kind":"not_found"})");
  ASSERT_TRUE(desktop_test::spin_until([&] { return w.delegate->overlays().any_visible(); }, kLong));
  desktop_test::settle();
  View* connection = w.delegate->overlays().views(OverlayKind::Connection).modal.get();
  ASSERT_NE(connection, nullptr);
  expect_every_label_fits(connection, "getting ready");
  for (ConnectionStage stage : {ConnectionStage::SigningIn, ConnectionStage::FindingGame, ConnectionStage::Connecting,
                                ConnectionStage::JoiningChat, ConnectionStage::Connected}) {
    w.send(ClientEvent::Stage{stage});
    expect_every_label_fits(connection, "stage " + std::to_string(int(stage)));
  }
  ASSERT_TRUE(desktop_test::spin_until([&] { return !w.delegate->overlays().any_visible(); }, kLong));

  w.chat(ChatEvent::ChannelJoined{pub(1033), 1, 0});
  w.chat(ChatEvent::Roster{{member(7, "Ann#22"), member(1, "Me#1")}, false, 0});
  ASSERT_TRUE(
      desktop_test::spin_until([&] { return w.roster().roster_count->text() == QStringLiteral("2 loading"); }, kLong));
  expect_every_label_fits(w.content(), "a channel loading its members");
  w.close_tab(0);
  desktop_test::settle();
  ASSERT_EQ(w.roster().roster_count->text().toStdString(), "0 online");
  expect_every_label_fits(w.content(), "no channel");

  w.chat(ChatEvent::Friends{{{.name = "Kerrigan#1",
                              .full_name = std::nullopt,
                              .note = std::nullopt,
                              .target = chat::WhisperTarget::Account{5},
                              .avatar = std::nullopt,
                              .presence_state = chat::PresenceState::Available,
                              .key = chat::PartnerKey::Toon{{1, 0x5332, 1, "Kerrigan#1"}}}}});
  const chat::WhisperPartner stranger{chat::PartnerKey::Toon{{1, 0x5332, 1, "Raszagal#9"}}, "Raszagal#9"};
  w.chat(ChatEvent::Whisper{stranger, "gl hf", false});
  w.delegate->social().toggle_friends();
  ASSERT_TRUE(desktop_test::spin_until([&] { return w.delegate->overlays().any_visible(); }, kLong));
  desktop_test::settle();
  const QString marked = QStringLiteral("Raszagal (not a friend)");
  expect_every_label_fits(w.content(), "the friends panel", {QStringLiteral("Kerrigan"), marked});
  w.delegate->social().open_conversation(stranger);
  desktop_test::settle();
  expect_every_label_fits(w.content(), "a conversation with a stranger", {marked});
}

// The card of an invitation is opaque: the transcript's text does not show
// through it. While a panel is open (the friends panel lies over the
// cards' corner, and every panel takes the window's clicks) the cards wait
// out of sight; once it closes, a click on ACCEPT answers.
TEST(WindowFit, InvitationCardsAreReadableAndAnswerable) {
  Window w;
  w.connect();
  w.join(pub(1033), 0);
  for (int i = 0; i < 40; ++i) w.message(0, member(7, "Ann"), std::string(110, 'W'));
  w.chat(ChatEvent::GroupInvitation{9});
  const toast::ToastCard* card = nullptr;
  ASSERT_TRUE(desktop_test::spin_until(
      [&] {
        const auto& cards = w.delegate->toasts().toast_cards();
        card = cards.empty() ? nullptr : &cards.front();
        return card && card->revealed && card->view->alpha() == 1;
      },
      kLong));
  QWidget* content = w.content();
  const QRect inside = QRect(card->view->mapTo(content, QPoint(0, 0)), card->view->size()).adjusted(10, 10, -10, -10);
  const QImage over_text = content->grab(inside).toImage();
  w.chat_area().transcript->set_entries({});
  EXPECT_TRUE(content->grab(inside).toImage() == over_text) << "nothing of the text shows through the card";

  PointerButton* accept = nullptr;
  for (View* v : card->view->subviews())
    if (auto* b = dynamic_cast<PointerButton*>(v); b && b->title() == QStringLiteral("ACCEPT")) accept = b;
  ASSERT_NE(accept, nullptr);
  const QPoint middle = accept->mapTo(content, accept->rect().center());
  auto reaches_accept = [&] {
    QWidget* hit = content->childAt(middle);
    return hit && (hit == accept || accept->isAncestorOf(hit));
  };
  ASSERT_TRUE(reaches_accept());
  auto& social = w.delegate->social();
  auto& settings = w.delegate->settings();
  const struct {
    const char* name;
    std::function<void()> open;
    std::function<void()> close;
  } panels[] = {{"SOCIAL", [&] { social.toggle_friends(); }, [&] { social.toggle_friends(); }},
                {"settings", [&] { settings.request_settings(); }, [&] { settings.close_settings(); }}};
  for (const auto& p : panels) {
    p.open();
    ASSERT_TRUE(desktop_test::spin_until([&] { return w.delegate->overlays().any_visible(); }, kLong)) << p.name;
    desktop_test::settle();
    EXPECT_TRUE(reaches_accept() || !accept->isVisible()) << p.name << ": answerable, or waiting out of sight";
    EXPECT_FALSE(accept->isVisible() && !reaches_accept()) << p.name << ": a card shows that cannot be answered";
    p.close();
    ASSERT_TRUE(desktop_test::spin_until([&] { return !w.delegate->overlays().any_visible(); }, kLong)) << p.name;
    EXPECT_TRUE(accept->isVisible()) << p.name;
    EXPECT_TRUE(reaches_accept()) << p.name;
  }
  w.commands();
  QTest::mouseClick(accept, Qt::LeftButton);
  bool answered = false;
  for (const auto& c : w.commands())
    if (const auto* a = c.as<ClientCommand::AnswerGroupInvitation>()) answered = a->group_id == 9 && a->accept;
  EXPECT_TRUE(answered);
}

}  // namespace
