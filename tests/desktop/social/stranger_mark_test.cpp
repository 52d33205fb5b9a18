// Everybody who whispers and is not on the friends list is marked
// " (not a friend)" wherever the window names them: their whisper row, the
// conversation's title, its run headers and the line of an empty
// conversation. Nobody on the list ever is. The mark is drawn whole after
// the name, whatever the name's length and direction; a long name is cut
// before it.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>

#include <map>
#include <set>

#include "app/platform/plain_text.hpp"
#include "chat/player_names.hpp"
#include "friends_fixture.hpp"

namespace {

using namespace app::desktop;
using namespace friends_test;
using app::platform::Label;
using app::platform::View;
using chat::PartnerKey;

const QString kMark = QStringLiteral(" (not a friend)");

// The friends, each by an account of their own.
const char* const kFriends[] = {
    "Bob",
    "Raynor",
    "Zero",
    "Zeratul",
    "Artanis",
    "Zix",
    "Lux",
    "Bux",
    "Feni\u2CAD",
    "Valerian",
    "Illidan",
    "Nova",
    "Nova Prime",
    "Lucas",
    "Chen",
    "Quinn",
    "Raijin",
    "Mira",
    "Rexx",
    "Aziz",
    "Ivan",
    "Fen\u00ECx#4",
    "WWWWWWWWWWWWWWWWWWWWWWWWW",
};

// Strangers, each the character of their name: names that draw as a
// friend's or nearly so in one font or another, names that read apart,
// names written right to left, and two that are a friend's exactly.
const char* const kStrangers[] = {
    // Digits and signs that draw as letters.
    "B\uA9D0b",
    "Rayn\uA9D0r",
    "Zero\u1C50",
    "Zeratu\U00016B50",
    "Artan\u104As",
    "Zeratu\u0C79",
    // Short names with two lookalikes.
    "\u10CDi\u2CAD",
    "\u053Cu\u2CAD",
    "\u2C82\u0E19\u2CAD",
    // Another script's letter for an i, with its own dot.
    "Artan\uFB4Bs",
    "Artan\u05D5\u0307s",
    // The friend's odd letter.
    "Fenix",
    // Lookalikes in one script.
    "Valerlan",
    "Iilidan",
    "Nova.",
    "Nova_",
    // Letters of other scripts, compatibility forms.
    "\u0410rtanis",
    "Art\u0430nis",
    "Artani\u0455",
    "\u0391rtanis",
    "Artan\u0131s",
    "\uFF21\uFF52\uFF54\uFF41\uFF4E\uFF49\uFF53",
    "Lu\u03F2as",
    "\u03F9hen",
    "\u04CFllidan",
    "\u051Auinn",
    "\u10CDeratul",
    "\u2C82ob",
    "A\u2D2Diz",
    "\u024Cexx",
    // Blanks and what draws nothing.
    "Artanis\u2800",
    "Arta\u00A0nis",
    "\u3000Artanis",
    "Arta\u034Fnis",
    "Art\u200Banis",
    "Art\uFFF9anis",
    "Artan\uFFFAis",
    "Ar\uFFFBtanis",
    "A\uFFFCrtanis",
    "Artani\U0001D159s",
    "Artanis\t",
    // Marks, strokes and stackers that fall on a letter's own ink.
    "Feni\u0300x",
    "Artanis\U00011D45",
    "Arta\U00011D97nis",
    "Artani\u0307s",
    "Artan\u0131\u0307s",
    "Artani\u0307\u0307s",
    "Rai\u0237\u0307in",
    "Mi\u0307\u0307ra",
    "Raij\u0335in",
    "Artanis\u05B4",
    "Nova\u05B4",
    "Nova\u1AB9",
    "Nova\U0001D0DA",
    // Her name with a number of its own.
    "Artanis#77",
    // Names that read apart.
    "Artan\u00EDs",
    "ARTANIS",
    "Arta nis",
    "No va",
    "Nora",
    "Rob",
    "\u0418\u0432\u0430\u043D",
    // Right to left.
    "\u05D9Prime\u05D9Nova",
    "\u05E9\u05DC\u05D5\u05DD",
    "\u0632\u0631\u0627\u062A\u0648\u0644",
    "\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7\u05D8\u05D9\u05DB\u05DC\u05DE\u05E0\u05E1\u05E2\u05E4\u05E6"
    "\u05E7\u05E8\u05E9\u05EA\u05D0\u05D1\u05D2",
    // A friend's name exactly, on another account: 7 and 25 letters.
    "Artanis",
    "WWWWWWWWWWWWWWWWWWWWWWWWW",
};

struct Partner {
  chat::WhisperPartner with;
  bool a_friend;
  QString name;  // as its title draws it, without a mark
};

// The strangers first: a friend's conversation is titled beside every
// stranger's.
std::vector<Partner> partners() {
  std::vector<Partner> out;
  for (const char* name : kStrangers)
    out.push_back({partner_of(name), false, QString::fromStdString(chat::shown_name(name))});
  std::uint32_t account = 1;
  for (const char* name : kFriends) {
    const std::string whole = name;
    // Names show their number only where another draws the same without
    // it: "Fenìx#4" beside "Feni\u0300x", "Artanis#77" beside "Artanis".
    const bool numbered = whole == "Fen\u00ECx#4";
    out.push_back({{PartnerKey::Account{account++}, whole},
                   true,
                   QString::fromStdString(chat::shown_name(numbered ? whole : short_label(whole)))});
  }
  return out;
}

std::vector<chat::ChatFriend> friend_list(const std::vector<Partner>& all) {
  std::vector<chat::ChatFriend> friends;
  for (const Partner& p : all) {
    if (!p.a_friend) continue;
    chat::ChatFriend f = pal(p.with.name);
    f.key = p.with.key;
    friends.push_back(std::move(f));
  }
  return friends;
}

// Where the glyphs of `from`, `length` of a label's shown text start, left
// to right: the least and the greatest pen position, the text laid out as
// the label lays it out (one line, read left to right).
std::pair<double, double> drawn_at(const Label& label, qsizetype from, qsizetype length) {
  QTextLayout layout(label.shown_text(), label.shown_font());
  QTextOption option;
  option.setTextDirection(Qt::LeftToRight);
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  std::pair<double, double> span{1e9, -1e9};
  for (const QGlyphRun& run : layout.glyphRuns(int(from), int(length)))
    for (const QPointF& at : run.positions()) span = {std::min(span.first, at.x()), std::max(span.second, at.x())};
  return span;
}

// Checks one label that names a partner: it says `head`, the name and
// `tail` (the mark first for a stranger), all of it drawn within its width,
// the name cut with "…" if anything is, and the mark whole to the right of
// every glyph of the name.
void expect_names(const Label* label, const Partner& p, const QString& head, const QString& tail, const char* where) {
  SCOPED_TRACE(where);
  ASSERT_NE(label, nullptr);
  const QString mark = p.a_friend ? QString() : kMark;
  EXPECT_EQ(label->text(), head + p.name + mark + tail);
  const QString shown = label->shown_text();
  const QString seen = app::platform::without_isolates(shown);
  EXPECT_LE(QFontMetricsF(label->shown_font()).horizontalAdvance(seen), label->text_width()) << seen.toStdString();
  EXPECT_TRUE(seen.startsWith(head)) << seen.toStdString();
  EXPECT_TRUE(seen.endsWith(mark + tail)) << seen.toStdString();
  if (p.a_friend) {
    EXPECT_FALSE(seen.contains(QStringLiteral("not a friend"))) << seen.toStdString();
    return;
  }
  const QString name_seen = seen.mid(head.size(), seen.size() - head.size() - mark.size() - tail.size());
  if (label->cut())
    EXPECT_TRUE(name_seen.endsWith(QChar(0x2026)) && name_seen.size() > 1) << name_seen.toStdString();
  else
    EXPECT_EQ(name_seen, app::platform::visible_controls(p.name));
  // In the drawn text the name and the mark are each isolated.
  const qsizetype mark_at = shown.lastIndexOf(kMark);
  const qsizetype name_at = shown.lastIndexOf(QChar(0x2068), mark_at - 2) + 1;
  ASSERT_GT(mark_at, name_at);
  // A mark that draws on the name's last letter starts where the name's
  // next glyph would.
  const auto name_drawn = drawn_at(*label, name_at, mark_at - 2 - name_at);
  const auto mark_drawn = drawn_at(*label, mark_at, kMark.size());
  EXPECT_LE(name_drawn.second, mark_drawn.first) << "the mark is drawn after the name: " << seen.toStdString();
  EXPECT_LT(name_drawn.first, mark_drawn.first) << seen.toStdString();
}

Label* only_label(View* root) {
  std::vector<Label*> labels;
  if (root) collect_labels(root, labels);
  return labels.size() == 1 ? labels.front() : nullptr;
}

TEST(StrangerMark, EveryStrangerIsMarkedWhereverNamedAndNoFriendIs) {
  Social w;
  const std::vector<Partner> all = partners();
  w.set_friends(friend_list(all));
  w.delegate->social().toggle_friends();
  desktop_test::settle();

  for (const Partner& p : all) {
    SCOPED_TRACE(p.with.name);
    // The conversation, empty; then with their line.
    w.delegate->social().open_conversation(p.with);
    desktop_test::settle();
    expect_names(w.social().conversation_name.get(), p, {}, {}, "the conversation's title");
    View* document = w.social().conversation_scroll->document_view();
    expect_names(only_label(document), p, QStringLiteral("No messages with "), QStringLiteral(" yet."),
                 "the empty conversation");
    w.received(p.with, "it's me");
    desktop_test::settle();
    const auto headers = labels_starting(w.social().conversation_scroll->document_view(), {});
    ASSERT_EQ(headers.size(), 2u) << "a run header and the line";
    const QString time = QString::fromStdString(w.model().social().conversations().at(p.with.key).front().time);
    expect_names(headers.front(), p, {}, QStringLiteral("   ") + time, "the run header");
    w.delegate->social().close_conversation();
    desktop_test::settle();
  }

  // The whisper rows, made as the list scrolls past them.
  std::map<PartnerKey, const Partner*> by_key;
  for (const Partner& p : all) by_key[p.with.key] = &p;
  std::set<PartnerKey> rows_seen;
  app::platform::ScrollView& list = *w.social().friends_list.get();
  const double page = list.visible_rect().height;
  for (double y = list.document_rect().max_y() - page; y > -page; y -= page / 2) {
    list.scroll_to({0, std::max(y, 0.0)});
    desktop_test::settle();
    const std::vector<chat::PartnerKey> keys = *w.social().whisper_row_keys.borrow();
    for (const SocialItem& item : *w.social().social_items.borrow()) {
      if (item.kind != SocialItem::Kind::WhisperRow || !item.view) continue;
      const Partner& p = *by_key.at(keys.at(item.index));
      if (!rows_seen.insert(p.with.key).second) continue;
      SCOPED_TRACE(p.with.name);
      std::vector<Label*> labels;
      collect_labels(item.view.data(), labels);
      ASSERT_FALSE(labels.empty());
      expect_names(labels.front(), p, {}, {}, "the whisper row");
    }
  }
  EXPECT_EQ(rows_seen.size(), all.size()) << "every conversation has its row";

  // The longest names are cut before the mark.
  for (const Partner& p : all) {
    if (p.with.name.size() != 25) continue;
    w.delegate->social().open_conversation(p.with);
    desktop_test::settle();
    EXPECT_TRUE(w.social().conversation_name->cut()) << p.with.name;
    w.delegate->social().close_conversation();
  }
}

}  // namespace
