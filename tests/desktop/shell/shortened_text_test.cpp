// Every text the window shortens says the whole where the pointer rests on
// it, and a shortened tab still says it is unread: the pointer moves over
// the window as a user's does, and Qt's own tooltip timer shows the tip.
#include <gtest/gtest.h>

#include <QToolTip>
#include <QtTest/QTest>

#include <string>

#include "app/platform/plain_text.hpp"
#include "chat_window.hpp"

namespace {

using namespace app::desktop;
using namespace chat_samples;
using namespace chat_window_test;
using app::platform::View;

const std::string kLongName = "StarCraft II Strategy and Looking for Team";

struct Shown : ChatWindow {
  Shown() {
    window()->show();
    window()->activateWindow();
    // Qt offers tooltips only in the active window.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window()));
    connect();
  }
  QWindow* handle() { return window()->windowHandle(); }
  QPoint middle_of(View* v) { return v->mapTo(window(), v->rect().center()); }
  // The pointer comes to rest at `at`; the tooltip shown there, if any.
  QString tip_at(QPoint at) {
    QToolTip::hideText();
    desktop_test::spin_until([] { return !QToolTip::isVisible(); }, 300);
    // From elsewhere first: Qt's tooltip timer starts with a move.
    QTest::mouseMove(handle(), QPoint(5, window()->height() - 5));
    QTest::mouseMove(handle(), at);
    if (!desktop_test::spin_until([] { return QToolTip::isVisible(); }, 300)) return {};
    return QToolTip::text();
  }
};

TEST(ShortenedTexts, AShortenedTabKeepsItsUnreadMarkAndSaysItsWholeName) {
  Shown w;
  w.join(pub(1033), 0);
  w.join(priv(kLongName), 1);
  ASSERT_EQ(w.model().current_tab(), 0u);
  w.message(1, member(7, "Ann#22"), "gl hf");
  ASSERT_TRUE(w.tab_with(1)->unread);
  auto tabs = w.tab_buttons();
  ASSERT_EQ(tabs.size(), 2u);
  const QString shown = app::platform::without_isolates(tabs[1]->shown_title());
  EXPECT_TRUE(shown.endsWith(QStringLiteral("\u2026  \u2022"))) << "cut before the mark: " << shown.toStdString();
  EXPECT_EQ(w.tip_at(w.middle_of(tabs[1])).toStdString(), "STARCRAFT II STRATEGY AND LOOKING FOR TEAM");
  EXPECT_EQ(w.tip_at(w.middle_of(tabs[0])).toStdString(), "") << "GENERAL is whole";
}

TEST(ShortenedTexts, TheRosterHeadingSaysItsWholeTextWithAndWithoutAFilter) {
  Shown w;
  w.join(priv(kLongName), 0, {member(7, "Kerrigan#22")});
  app::platform::Label* heading = w.roster().roster_heading.get();
  ASSERT_TRUE(heading->cut()) << "the name is longer than the heading";
  EXPECT_EQ(w.tip_at(w.middle_of(heading)).toStdString(), kLongName)
      << "the button that makes the heading clickable hides no tip";

  // A long filter typed into the roster, which a click on the heading gives
  // the keyboard.
  QTest::mouseClick(w.handle(), Qt::LeftButton, {}, w.middle_of(heading));
  ASSERT_TRUE(w.roster().roster->hasFocus());
  for (char c : std::string("kerrigan of the swarm")) QTest::keyClick(w.handle(), c);
  ASSERT_EQ(w.model().roster_filter().toStdString(), "kerrigan of the swarm");
  const QString shown = app::platform::without_isolates(heading->shown_text());
  EXPECT_TRUE(shown.startsWith(QLatin1Char('S'))) << "never a bare \u2026: " << shown.toStdString();
  EXPECT_EQ(w.tip_at(w.middle_of(heading)).toStdString(), kLongName + "  /  kerrigan of the swarm");
}

}  // namespace
