/*
 * Drives desktop controls with synthetic events and checks the rules behind them: hover, press,
 * type-to-filter keys, carets, scrolling and help bubbles. Pure rules are run as tables of input
 * and expected result, while the rest builds a window fixture and reads state back from its views,
 * its delegate and the model. The hover, highlight and page-switch tests depend on which overlay
 * is in front or which request came last, so the order of their calls is part of what they test.
 * Deferred work shows up after settle(), which is why it stands between an action and many of the
 * checks.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <cstdint>
#include <vector>

#include "app/desktop/controls/animation_helpers.hpp"
#include "app/desktop/controls/deferred_redraw.hpp"
#include "app/desktop/controls/field_editor.hpp"
#include "app/desktop/controls/modal_window.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "app/desktop/settings/help_bubble.hpp"
#include "app/desktop/settings/settings_controller.hpp"
#include "app/desktop/controls/text_style.hpp"
#include "fixture.hpp"
#include "test_images.hpp"

namespace {

using namespace app::desktop;
using app::platform::Rect;
using desktop_test::enter;
using desktop_test::leave;
using desktop_test::settle;
using desktop_test::Window;

// Three buttons at different depths: one in the content view below the overlays, and one in the
// modal of each of two overlays. Opening overlays then decides which of them may react to the
// pointer, without building new views.
struct HoverWindow : Window {
  PointerButton* behind = nullptr;
  PointerButton* inside = nullptr;
  PointerButton* in_other_overlay = nullptr;
  HoverWindow() {
    behind = make_action_button(*delegate, "Behind", Trigger(), {40, 700, 132, 44}, false);
    // Inserted below an overlay rather than appended, so that open panels and their shield lie in
    // front of it. Appended last, it would sit on top and the tests of covered buttons would prove
    // nothing.
    window->content_view()->add_subview_below(behind, overlay(OverlayKind::DisconnectWarning).overlay.get());
    inside = make_action_button(*delegate, "Inside", Trigger(), {20, 20, 132, 44}, false);
    overlay(OverlayKind::Connection).modal->add_subview(inside);
    in_other_overlay = make_action_button(*delegate, "Other", Trigger(), {20, 20, 132, 44}, false);
    overlay(OverlayKind::Update).modal->add_subview(in_other_overlay);
  }
};

// Whatever asks in one turn gets one redraw: at the pump's tick end when it
// runs it, else at the next turn; an area gone before then is not drawn.
TEST(DeferredRedraw, OncePerTurnAndNoneForAGoneArea) {
  desktop_test::app();
  QObject context;
  int draws = 0;
  // The context object is declared first and outlives the redraw. When the redraw is reset below,
  // the context is still alive, so the posted turn has to be dropped because the redraw itself is
  // gone.
  auto redraw = std::make_unique<DeferredRedraw>(context, [&] { ++draws; });
  EXPECT_TRUE(redraw->request());
  EXPECT_FALSE(redraw->request()) << "a second ask joins the first";
  // Running by hand uses up the pending request. The turn posted by the first request still
  // arrives in settle() and must find nothing left to draw, so the count stays at 1.
  redraw->run();
  EXPECT_EQ(draws, 1);
  settle();
  EXPECT_EQ(draws, 1) << "the posted turn finds it drawn";
  redraw->request();
  redraw->request();
  settle();
  EXPECT_EQ(draws, 2) << "asked outside a tick, drawn once at the next turn";
  // The request is pending when its owner is destroyed. The turn that follows must not call the
  // lambda, so the count stays at 2.
  redraw->request();
  redraw.reset();
  settle();
  EXPECT_EQ(draws, 2);
}

// Follows one button from free to covered, then compares it with buttons in the front panel, in
// another open panel, and outside the window altogether.
TEST(Hover, RuleWithAndWithoutAnOverlayInFront) {
  HoverWindow w;
  enter(w.behind);
  EXPECT_TRUE(w.behind->hovered());
  EXPECT_TRUE(w.behind->highlighted());
  ASSERT_TRUE(w.behind->shadow());
  EXPECT_EQ(w.behind->shadow()->blur, 8);
  EXPECT_EQ(w.behind->shadow()->color, (app::platform::Color{0.02, 0.62, 1.0, 0.86}));
  EXPECT_EQ(w.behind->cursor().shape(), Qt::PointingHandCursor);
  leave(w.behind);
  EXPECT_FALSE(w.behind->hovered());
  EXPECT_FALSE(w.behind->shadow());

  // Both panels are open, but Connection counts as the front one. The button inside Update is
  // therefore refused just like the one behind both, while the button inside Connection still
  // lights up.
  w.delegate->overlays().present(OverlayKind::Update, false);
  w.delegate->overlays().present(OverlayKind::Connection, false);
  settle();
  EXPECT_EQ(w.behind->cursor().shape(), Qt::ArrowCursor) << "cursor rectangles were refreshed";
  for (PointerButton* b : {w.behind, w.in_other_overlay}) {
    EXPECT_FALSE(hover_allowed(b, w.delegate.get()));
    enter(b);  // dropped by the window, or refused by the button
    EXPECT_FALSE(b->hovered());
    EXPECT_FALSE(b->shadow());
    // Asks for the cursor again directly, since a refused hover alone would not show that the
    // cursor rule also looks at the overlays.
    b->reset_cursor_rects();
    EXPECT_EQ(b->cursor().shape(), Qt::ArrowCursor);
  }
  EXPECT_TRUE(hover_allowed(w.inside, w.delegate.get()));
  enter(w.inside);
  EXPECT_TRUE(w.inside->hovered());
  EXPECT_EQ(w.inside->cursor().shape(), Qt::PointingHandCursor);

  // The button's own rule, with no window filter in between: a control
  // whose delegate is gone behaves as if nothing were open.
  app::platform::View elsewhere({0, 0, 200, 100});
  auto* orphan = new PointerButton("x", nullptr, Trigger());
  elsewhere.add_subview(orphan);
  enter(orphan);
  EXPECT_TRUE(orphan->hovered());
  // Sits in the same detached view as the orphan but has a delegate with panels open. No window
  // filter stands in the way here, so the refusal comes from the button's own check.
  auto* refused = new PointerButton("y", w.delegate.get(), Trigger());
  elsewhere.add_subview(refused);
  enter(refused);
  EXPECT_FALSE(refused->hovered());
  EXPECT_EQ(refused->cursor().shape(), Qt::ArrowCursor);
}

// Asks the window's filter directly whether it would swallow an event for a given view. With no
// panel open it lets the enter event through; with one open it stops the event for views outside
// that panel, and mouse presses still pass.
TEST(Hover, WindowDropsTrackingEventsBehindTheFrontPanel) {
  HoverWindow w;
  QEvent enter_event(QEvent::Enter);
  EXPECT_FALSE(w.window->blocks(w.behind, &enter_event));
  w.delegate->overlays().present(OverlayKind::Connection, false);
  EXPECT_TRUE(w.window->blocks(w.behind, &enter_event));
  EXPECT_FALSE(w.window->blocks(w.inside, &enter_event));
  QEvent press(QEvent::MouseButtonPress);
  EXPECT_FALSE(w.window->blocks(w.behind, &press)) << "clicks are the shield's business";
  // A real pointer over the window: the shield covers the button behind.
  w.show();
  // Frames count y up from the bottom and Qt points count it down from the top, so a point 58
  // below the top edge falls on the button whose frame starts at y 700. Its x of 100 lies between
  // 40 and 172.
  QTest::mouseMove(w.window->content_view(), QPoint(100, 58));
  settle();
  EXPECT_FALSE(w.behind->hovered());
  w.delegate->overlays().dismiss(OverlayKind::Connection, false);
  settle();
  // The pointer already rests at (100, 58) from the covered case. It is moved away first so that
  // the second move enters the button afresh; repeating the same position might produce no enter
  // event.
  QTest::mouseMove(w.window->content_view(), QPoint(500, 400));
  QTest::mouseMove(w.window->content_view(), QPoint(100, 58));
  settle();
  EXPECT_TRUE(w.behind->hovered());
}

// Checks that the plate's fill follows the button's state: one colour at rest, a second under the
// pointer, a third while pressed. Disabling must bring back the resting colour even in the middle
// of a hover.
TEST(PointerButtonStates, DisabledPlateAndPress) {
  HoverWindow w;
  auto* plate = app::desktop::make_fill_box({0, 0, 56, 42}, {});
  auto* button =
      new PointerButton("", w.delegate.get(), [&w](app::platform::View*) { w.delegate->roster().clear_filter(); });
  button->set_frame({1102, 22, 56, 42});
  button->add_subview(plate);
  // The plate was built with an empty fill, so the resting colour checked next comes from this
  // call and not from the box.
  button->set_plate(plate);
  w.window->content_view()->add_subview(button);
  EXPECT_EQ(plate->fill(), (app::platform::Color{0.063, 0.102, 0.165, 1}));

  button->set_enabled(false);
  enter(button);
  EXPECT_FALSE(button->hovered());
  EXPECT_FALSE(button->shadow());
  button->set_enabled(true);
  EXPECT_FALSE(button->hovered()) << "enabling does not relight it";
  enter(button);
  EXPECT_EQ(plate->fill(), (app::platform::Color{0.086, 0.153, 0.243, 1}));
  // Disabled while still hovered: the shadow and the hover fill must go at once, without waiting
  // for a leave event.
  button->set_enabled(false);
  EXPECT_FALSE(button->shadow());
  EXPECT_EQ(plate->fill(), (app::platform::Color{0.063, 0.102, 0.165, 1}));
  button->set_enabled(true);

  // A non-empty filter gives the trigger a visible effect. It calls clear_filter(), so an empty
  // filter after the release proves that the click ran it.
  w.delegate->model().set_roster_filter("abc");
  w.show();
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(button->pressed());
  EXPECT_EQ(plate->fill(), (app::platform::Color{0.114, 0.227, 0.361, 1}));
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(button->pressed());
  EXPECT_TRUE(button->highlighted()) << "highlighted again after the click";
  EXPECT_TRUE(w.delegate->model().roster_filter().isEmpty()) << "the click ran the button's trigger";
}

// Shows the window before giving the roster focus, because Qt grants keyboard focus to a widget in
// a visible, active window. The settle() lets that take effect before a test reads it.
struct RosterWindow : Window {
  RosterTable* roster;
  RosterWindow() : roster(delegate->roster().roster.get()) {
    show();
    roster->setFocus();
    settle();
  }
  QString filter() { return delegate->model().roster_filter(); }
  // Sends the key press straight to the roster and returns once it has been handled, whichever
  // widget holds the focus. The filter can therefore be read on the next line without settling.
  void key(int key, const QString& text, Qt::KeyboardModifiers mods = {}) {
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(roster, &e);
  }
};

TEST(RosterKeys, TypeToFilterTable) {
  RosterWindow w;
  ASSERT_TRUE(w.roster->hasFocus());
  EXPECT_TRUE(w.delegate->roster().roster_focused());
  struct Step {
    const char* what;
    int key;
    QString text;
    Qt::KeyboardModifiers mods;
    QString filter;
  };
  // The steps run in order on one window, so each starts from the filter the previous one left.
  // The emoji takes two UTF-16 units in a QString, and a single Delete must remove both: dropping
  // one would leave half a character behind the "z". Keys with modifiers, Return and Tab must
  // leave the filter as it was.
  const Step steps[] = {
      {"z", Qt::Key_Z, "z", {}, "z"},
      {"e", Qt::Key_E, "e", {}, "ze"},
      {"Delete", Qt::Key_Backspace, "\b", {}, "z"},
      {"accented letter", Qt::Key_unknown, QString::fromUtf8("\xC3\xA9"), {}, QString::fromUtf8("z\xC3\xA9")},
      {"Forward Delete removes the whole letter", Qt::Key_Delete, "\x7f", {}, "z"},
      {"emoji", Qt::Key_unknown, QString::fromUtf8("\xF0\x9F\x98\x80"), {}, QString::fromUtf8("z\xF0\x9F\x98\x80")},
      {"Delete removes both halves", Qt::Key_Backspace, "\b", {}, "z"},
      {"Command-A goes to the table", Qt::Key_A, "a", Qt::ControlModifier, "z"},
      {"Option-letter", Qt::Key_X, "x", Qt::AltModifier, "z"},
      {"Control-letter", Qt::Key_X, "x", Qt::MetaModifier, "z"},
      {"Return", Qt::Key_Return, "\r", {}, "z"},
      {"Tab", Qt::Key_Tab, "\t", {}, "z"},
      {"Delete", Qt::Key_Backspace, "\b", {}, ""},
      {"Delete on empty", Qt::Key_Backspace, "\b", {}, ""},
  };
  for (const Step& s : steps) {
    w.key(s.key, s.text, s.mods);
    EXPECT_EQ(w.filter(), s.filter) << s.what;
  }
}

// Escape works in two stages: with text in the filter it clears the text and keeps the focus, and
// with an empty filter it gives the focus up.
TEST(RosterKeys, EscapeClearsThenLeavesAndTheFilterCapsAt64) {
  RosterWindow w;
  w.key(Qt::Key_A, "ab");
  w.key(Qt::Key_Escape, "\x1b");
  EXPECT_EQ(w.filter(), "");
  EXPECT_TRUE(w.roster->hasFocus());
  w.key(Qt::Key_Escape, "\x1b");
  EXPECT_FALSE(w.roster->hasFocus());
  EXPECT_FALSE(w.delegate->roster().roster_focused());

  // Adds 70 characters to an empty filter and expects the first 64 to stay rather than the whole
  // input being refused.
  w.delegate->roster().type_filter(QString(70, 'q'));
  EXPECT_EQ(w.filter().size(), 64);
  w.delegate->roster().type_filter("r");
  EXPECT_EQ(w.filter(), QString(64, 'q')) << "a full filter takes nothing more";
  // The filter is full at this point and would take nothing more, so it is emptied before the next
  // input.
  w.delegate->roster().apply_filter("");
  // Holds U+0001 and U+0085, one control character from each of the two Unicode ranges. The
  // literal is split because "b" and "c" are hex digits and would otherwise be read as part of the
  // escapes before them.
  w.delegate->roster().type_filter(
      QString::fromUtf8("a\x01"
                        "b\xC2\x85"
                        "c"));
  EXPECT_EQ(w.filter(), "abc") << "control characters are dropped";
}

TEST(RosterKeys, ClickGivesFocus) {
  RosterWindow w;
  w.roster->clearFocus();
  EXPECT_FALSE(w.delegate->roster().roster_focused());
  QTest::mouseClick(w.roster, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_TRUE(w.roster->hasFocus());
  EXPECT_TRUE(w.delegate->roster().roster_focused());
}

TEST(Caret, RuleTable) {
  struct Case {
    const char* what;
    QRectF in;
    std::optional<CaretFont> font;
    QRectF out;
  };
  // In the first row the height is 9.2 + 3 = 12.2, and the bottom is 117 - 3.1 + 1.5 = 115.4,
  // which puts the top at 103.2. In the last row the same sum gives a top of 113 - 10 + 1.5 - 12 =
  // 92.5, above the line's 100, so the full line caret is kept.
  const Case cases[] = {
      {"13-point font on a 17-point line", {4, 100, 1, 17}, CaretFont{9.2, -3.1}, {4, 103.2, 1, 12.2}},
      {"line not taller than the capitals plus 3", {4, 100, 1, 12.2}, CaretFont{9.2, -3.1}, {4, 100, 1, 12.2}},
      {"no capitals", {4, 100, 1, 17}, CaretFont{0, -3.1}, {4, 100, 1, 17}},
      {"no font", {4, 100, 1, 17}, std::nullopt, {4, 100, 1, 17}},
      {"top would rise above the line", {4, 100, 1, 13}, CaretFont{9, -10}, {4, 100, 1, 13}},
  };
  for (const Case& c : cases) {
    const QRectF r = short_caret_rect(c.in, c.font);
    EXPECT_NEAR(r.y(), c.out.y(), 1e-9) << c.what;
    EXPECT_NEAR(r.height(), c.out.height(), 1e-9) << c.what;
    EXPECT_EQ(r.x(), c.out.x()) << c.what;
  }
}

// Keys' times are read on the window's clock, never later than a key
// arrived nor earlier than the key before it: by the stamps' differences
// where a source's stamps place the keys so, else by the arrivals' while the
// window waited for keys. Neither a key stamped ahead, nor another clock's,
// nor a busy window reads a pause that was not there or hides one that was.
TEST(KeyClock, StampsPlacedOnTheArrivalClockNeverInventTime) {
  struct Key {
    std::uint64_t stamp;
    std::uint64_t arrival;
    // The time the clock must report, on the same scale as the arrivals.
    std::uint64_t time;
    // When the window last waited for events before the key came; 0: until
    // it came.
    std::uint64_t waited = 0;
  };
  struct Case {
    const char* what;
    std::vector<Key> keys;
  };
  // Stamps are 32-bit counts, so the one after kWrap - 10 may be 20. That is a step of 30 across
  // the wrap and not a jump backwards.
  constexpr std::uint64_t kWrap = std::uint64_t(1) << 32;
  // In the busy frame row the stamps 900, 1000 and 2500 are 100 and 1500 apart, so the times are
  // 1900, 2000 and 3500 although the last two keys arrived 1 ms apart. A stamp that would place a
  // key after its arrival is not followed: 10'900 after 10'000 would read 10'900, but the key came
  // at 10'030. Without stamps, a key that arrived at 2600 when the window last waited at 2100
  // reads 2100.
  const Case cases[] = {
      {"stamps, whenever the keys arrive", {{5000, 100, 100}, {5030, 2100, 130}, {8030, 3130, 3130}}},
      {"no stamps", {{0, 100, 100}, {0, 130, 130}, {0, 3130, 3130}}},
      {"stamps, then none, then stamps again",
       {{5000, 100, 100}, {5030, 130, 130}, {0, 3130, 3130}, {0, 3160, 3160}, {8090, 3190, 3190}, {8120, 9000, 3220}}},
      {"a stamp that goes back", {{5000, 100, 100}, {4, 130, 130}, {34, 10000, 160}}},
      {"the same key seen twice", {{5000, 100, 100}, {5000, 100, 100}, {0, 130, 130}, {0, 130, 130}}},
      {"a stamp back and forward again, 30 ms apart", {{5000, 100, 100}, {10, 130, 130}, {5060, 160, 160}}},
      {"the 32-bit stamp wraps between keys 30 ms apart", {{kWrap - 10, 100, 100}, {20, 130, 130}, {50, 160, 160}}},
      {"a key at time 0 between keyboard keys", {{5000, 100, 100}, {0, 130, 130}, {5060, 160, 160}}},
      {"queued behind a busy frame: the 1.5 s pause", {{900, 1900, 1900}, {1000, 3500, 2000}, {2500, 3501, 3500}}},
      {"stamps leap minutes forward between keys 30 ms apart",
       {{5000, 100, 100}, {185'000, 130, 130}, {185'030, 160, 160}}},
      {"a second clock interleaved with the keyboard's",
       {{5000, 100, 100}, {900'000, 130, 130}, {5060, 160, 160}, {900'090, 190, 190}}},
      {"one key stamped ahead, then a 1.5 s pause",
       {{10'000, 10'000, 10'000}, {10'900, 10'030, 10'030}, {11'530, 11'530, 11'530}}},
      {"a key of a second clock a little ahead, then a 1.5 s pause",
       {{5000, 100, 100}, {5900, 130, 130}, {5060, 160, 160}, {6600, 1700, 1700}}},
      {"the first key came late: the next two place the source, a pause behind a busy frame shows",
       {{1100, 1900, 1900}, {2000, 2000, 2000}, {2050, 2050, 2050}, {3600, 4500, 3600}}},
      {"no stamps through a busy frame: no pause",
       {{0, 100, 100}, {0, 3100, 150, 150}, {0, 3100, 150, 150}, {0, 3130, 150, 150}}},
      {"no stamps, a pause while the window waited, then a busy frame",
       {{0, 100, 100}, {0, 2600, 2100, 2100}, {0, 2630, 2130}}},
      {"stamps, then none through a busy frame", {{5000, 100, 100}, {0, 3100, 130, 130}, {5060, 3100, 160, 130}}},
  };
  for (const Case& c : cases) {
    // The clock carries state from key to key, so each row gets a new one; the keys within a row
    // must be fed in order.
    KeyClock clock;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      const Key& key = c.keys[i];
      // A waited value of 0 in the table stands for the arrival itself, meaning that the window
      // was idle until the key came.
      EXPECT_EQ(clock.time_of(key.stamp, key.arrival, key.waited ? key.waited : key.arrival), key.time)
          << c.what << ", key " << i;
      EXPECT_EQ(clock.last(), c.keys[i].time) << c.what << ", key " << i;
    }
  }
}

TEST(Caret, FieldsDrawTheSharedShortCaret) {
  Window w;
  const ValtriceFieldEditor* editor = w.delegate->field_editor();
  EXPECT_EQ(editor, w.delegate->field_editor()) << "one editor for every request";
  auto* field = new app::platform::TextField({34, 30, 400, 24});
  field->set_font(app::platform::font(app::platform::FontName::RavovureDarive, 13));
  field->set_caret_shaper(editor);
  set_placeholder(field, "Press Enter to chat");
  w.window->content_view()->add_subview(field);
  w.show();
  field->focus();
  settle();
  // The caret is switched on explicitly and grab() then renders the field at once, so
  // painted_caret() describes a caret that has really been drawn. Without the paint there would be
  // nothing to compare with the full line caret.
  field->line_edit()->set_caret_on(true);
  field->grab();
  const QRectF full = field->line_edit()->line_caret();
  const QRectF drawn = field->line_edit()->painted_caret();
  ASSERT_FALSE(drawn.isEmpty());
  const auto m = app::platform::metrics(field->field_font());
  EXPECT_NEAR(drawn.height(), m.cap_height + 3, 1e-6);
  EXPECT_LT(drawn.height(), full.height());
  // The descender is negative, so the caret ends a little above the bottom of the line: the same
  // sum as in the rule table, now with the metrics of a real font.
  EXPECT_NEAR(drawn.bottom(), full.bottom() + m.descender + 1.5, 1e-6);
  EXPECT_EQ(field->placeholder().runs().front().color, (app::platform::Color{0.369, 0.51, 0.569, 1}));
}

TEST(Builders, MetricLabelRounding) {
  struct Case {
    Rect row;
    app::platform::FontMetrics m;
    Rect frame;
  };
  // The frame's height is the ascender plus the depth of the descender: 12 + 4 = 16, 10 + 2 = 12
  // and 10 + 5 = 15. Halves in y round away from zero, so -0.5 becomes -1, where adding a half and
  // taking the floor would give 0.
  const Case cases[] = {
      {{34, 22, 1048, 42}, {12, -4, 9, 13}, {34, 33, 1048, 16}},
      {{0, 0, 100, 20}, {10, -2, 9, 10}, {0, 3, 100, 12}},   // 2.5 rounds to 3
      {{0, 0, 100, 20}, {10, -5, 9, 10}, {0, -1, 100, 15}},  // -0.5 rounds to -1
  };
  for (const Case& c : cases) EXPECT_EQ(metric_label_frame(c.row, c.m), c.frame);
}

TEST(Builders, ActionButtonsAndMenuItems) {
  Window w;
  app::platform::View* pressed = nullptr;
  PointerButton* join = make_action_button(
      *w.delegate, "Join", [&](app::platform::View* sender) { pressed = sender; }, {0, 0, 132, 44}, true);
  EXPECT_EQ(join->title(), "JOIN");
  EXPECT_EQ(join->content_tint(), (app::platform::Color{1.0, 0.91, 0.67, 1}));
  join->send_action();
  EXPECT_EQ(pressed, join) << "a click runs the trigger it was built with, with the button";
  // Upper-casing must follow Unicode and may lengthen the title, since the sharp s becomes "SS".
  // The literal is split because the "e" would otherwise join the hex escape.
  PointerButton* sharp = make_action_button(*w.delegate,
                                            QString::fromUtf8("Stra\xC3\x9F"
                                                              "e"),
                                            Trigger(), {0, 0, 132, 44}, false);
  EXPECT_EQ(sharp->title(), "STRASSE");
  EXPECT_EQ(sharp->focusPolicy(), Qt::NoFocus);
  // These two buttons were never added to a view, so no parent deletes them.
  delete join;
  delete sharp;

  QObject owner;
  EXPECT_EQ(make_menu_item("Redo", {}, 'z', true, &owner)->shortcut(), QKeySequence("Ctrl+Shift+Z"));
  EXPECT_EQ(make_menu_item("Undo", {}, 'z', false, &owner)->shortcut(), QKeySequence("Ctrl+Z"));
}

TEST(Builders, ModalFrameGlowsReachPastTheEdge) {
  desktop_test::app();
  AppAssets assets = load_assets({desktop_test::images_dir() + "/..", "/nonexistent", std::nullopt});
  struct Case {
    app::platform::Size size;
    Rect left, right, top, bottom;
  };
  // The glows are bands 168 deep that lie wholly outside the modal. Along a side they are at most
  // 436 long and centred: at 1000 by 800 they start at (800 - 436) / 2 = 182 and (1000 - 436) / 2
  // = 282. A side shorter than 436 is covered in full. The top band has the larger y because y
  // grows upwards.
  const Case cases[] = {
      {{300, 200}, {-168, 0, 168, 200}, {300, 0, 168, 200}, {0, 200, 300, 168}, {0, -168, 300, 168}},
      {{1000, 800}, {-168, 182, 168, 436}, {1000, 182, 168, 436}, {282, 800, 436, 168}, {282, -168, 436, 168}},
  };
  for (const Case& c : cases) {
    app::platform::View parent({0, 0, 1400, 1200});
    auto* modal = new app::platform::View({100, 100, c.size.width, c.size.height});
    parent.add_subview(modal);
    ASSERT_NE(make_modal_frame(modal, assets), nullptr);
    std::vector<Rect> glows;
    // The glows are children of the overflow view, so their bounds are converted to the modal's
    // coordinates before comparing. The checks below rely on them being added in the order left,
    // right, top, bottom.
    for (auto* v : modal->overflow_view()->subviews())
      if (dynamic_cast<app::platform::ImageView*>(v)) glows.push_back(v->convert_to(v->bounds(), modal));
    ASSERT_EQ(glows.size(), 4u);
    EXPECT_EQ(glows[0], c.left);
    EXPECT_EQ(glows[1], c.right);
    EXPECT_EQ(glows[2], c.top);
    EXPECT_EQ(glows[3], c.bottom);
  }
  // Without any image only the shadowed box stays, with a 2-point border.
  app::platform::View bare({0, 0, 300, 200});
  EXPECT_EQ(make_modal_frame(&bare, AppAssets{}), nullptr);
  auto* card = dynamic_cast<app::platform::Box*>(bare.overflow_view()->subviews().front());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->border_width(), 2);
  EXPECT_TRUE(card->shadow());
  // The box must not appear among the modal's own subviews, which are left to its contents.
  EXPECT_TRUE(bare.subviews().empty());
}

TEST(Builders, ResetHighlightsSkipsTheOverlay) {
  HoverWindow w;
  // Lit by hand so that both buttons start highlighted without a pointer or an open panel.
  for (PointerButton* b : {w.behind, w.inside}) {
    b->set_highlighted(true);
    b->set_shadow(app::platform::Shadow{{}, 8, {}});
  }
  reset_button_highlights(w.window->content_view(), w.window->content_view());
  EXPECT_TRUE(w.behind->highlighted()) << "skipping the root changes nothing";
  // The inside button belongs to the skipped overlay and keeps its highlight; the one behind is
  // reached from the content view and loses both highlight and shadow.
  reset_button_highlights(w.window->content_view(), w.overlay(OverlayKind::Connection).overlay.get());
  EXPECT_FALSE(w.behind->highlighted());
  EXPECT_FALSE(w.behind->shadow());
  EXPECT_TRUE(w.inside->highlighted());
}

TEST(TextStyle, LobbyLinkRuns) {
  using K = BodyRun::Kind;
  struct Case {
    const char* what;
    std::string message;
    std::vector<std::pair<K, std::string>> runs;
  };
  // A link needs at least one digit, a comma, a non-empty label and a closing bracket; one
  // semicolon after it is swallowed. Anything else stays text, and the search goes on past a
  // failed opening, so a valid link later in the same message is still found. The label runs from
  // the first comma to the bracket and may hold further commas.
  const std::vector<Case> cases = {
      {"plain", "hello", {{K::Text, "hello"}}},
      {"empty", "", {}},
      {"link with ;", "go lobbyLink(12,Fun Match);now", {{K::Text, "go "}, {K::Link, "Fun Match"}, {K::Text, "now"}}},
      {"link without ;", "go lobbyLink(12,Fun)now", {{K::Text, "go "}, {K::Link, "Fun"}, {K::Text, "now"}}},
      {"letter among digits", "lobbyLink(1a,x)", {{K::Text, "lobbyLink(1a,x)"}}},
      {"no digits", "lobbyLink(,x)", {{K::Text, "lobbyLink(,x)"}}},
      {"empty label", "lobbyLink(1,)", {{K::Text, "lobbyLink(1,)"}}},
      {"no closing", "lobbyLink(1,x", {{K::Text, "lobbyLink(1,x"}}},
      {"failed then valid", "lobbyLink(x lobbyLink(3,ok)", {{K::Text, "lobbyLink(x "}, {K::Link, "ok"}}},
      {"back to back", "lobbyLink(1,a)lobbyLink(2,b);", {{K::Link, "a"}, {K::Link, "b"}}},
      {"comma and line break in the label", "lobbyLink(1,a,b\nc)", {{K::Link, "a,b\nc"}}},
      {"multi-byte text", "\xC3\xA9 lobbyLink(1,\xE2\x9C\x93)", {{K::Text, "\xC3\xA9 "}, {K::Link, "\xE2\x9C\x93"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<K, std::string>> got;
    // Runs are byte offsets into the original message and not copies. In "go lobbyLink(12,Fun
    // Match);now" the link run starts at byte 16 and is 9 long, so the markup around the label
    // belongs to no run.
    for (const BodyRun& r : split_message_body(c.message))
      got.emplace_back(r.kind, c.message.substr(r.start, r.length));
    EXPECT_EQ(got, c.runs) << c.what;
  }
  desktop_test::app();
  app::platform::AttributedString s;
  append_message_body(s, "go lobbyLink(12,Fun);now", QFont(), QFont(), {});
  ASSERT_EQ(s.runs().size(), 3u);
  EXPECT_TRUE(s.runs()[1].underline);
  EXPECT_FALSE(s.runs()[2].underline);
  EXPECT_EQ(s.runs()[1].color, (app::platform::Color{1.0, 0.72, 0.3, 1}));
  EXPECT_EQ(s.string(), "go Funnow");
  EXPECT_STREQ(presence_style(chat::PresenceState::Offline).word, "Offline");
  EXPECT_STREQ(presence_style(chat::PresenceState::Unknown).word, "Presence unknown");
  EXPECT_EQ(presence_style(chat::PresenceState::Offline).color, presence_style(chat::PresenceState::Unknown).color);
}

TEST(Scroll, SnapshotAndClamp) {
  // The document is 1000 high and the view 200. At 797 the view ends at 997 and still counts as
  // pinned to the end; at 795 it ends at 995 and does not.
  const Rect doc{0, 0, 300, 1000};
  EXPECT_TRUE(scroll_snapshot(doc, {0, 797, 300, 200}).pinned) << "3 points short";
  EXPECT_FALSE(scroll_snapshot(doc, {0, 795, 300, 200}).pinned) << "5 points short";
  EXPECT_TRUE(scroll_snapshot({0, 0, 300, 100}, {0, 0, 300, 200}).pinned) << "short document";
  EXPECT_EQ(clamp_scroll_point({0, 0, 300, 100}, {0, 0, 300, 200}, {0, 50}), (app::platform::Point{0, 0}));
  // The furthest origin is the document's height less the view's, 600 - 200 = 400, so 900 is
  // pulled back to it. A document shorter than the view has no room to scroll and gives 0.
  EXPECT_EQ(clamp_scroll_point({0, 0, 300, 600}, {0, 0, 300, 200}, {0, 900}), (app::platform::Point{0, 400}));

  desktop_test::app();
  app::platform::ScrollView scroll({0, 0, 300, 200});
  struct Doc : app::platform::View {
    using View::View;
    // Flipped, so y grows downwards and the largest origin is the end of the document.
    bool flipped() const override { return true; }
  };
  auto* document = new Doc(Rect{0, 0, 300, 1000});
  scroll.set_document_view(document);
  scroll.show();
  // Asks for 900, but a 1000-point document in a 200-point view ends at 800, which is also why the
  // snapshot reads as pinned. After the document shrinks to 500, the old origin of 800 comes back
  // as 300.
  restore_scroll(scroll, {0, 900});
  EXPECT_EQ(capture_scroll(scroll), (ScrollSnapshot{{0, 800}, true}));
  document->set_frame({0, 0, 300, 500});
  settle();
  restore_scroll(scroll, {0, 800});
  EXPECT_EQ(capture_scroll(scroll).origin, (app::platform::Point{0, 300})) << "the last full page of the new document";
}

TEST(AnimationBlocks, OnlyTheLatestPageSwitchSwaps) {
  Window w;
  SettingsController& settings = w.delegate->settings();
  app::platform::View a, b, c;
  b.set_hidden(true);
  c.set_hidden(true);
  // Both blocks are made before either runs, and each takes its own number from the counter. The
  // first is out of date as soon as the second is made, so running it last must not show page b
  // over page c.
  auto first = swap_settings_page_block(&settings, &a, &b, ++settings.settings_page_generation);
  auto second = swap_settings_page_block(&settings, &a, &c, ++settings.settings_page_generation);
  second();
  first();
  EXPECT_TRUE(a.hidden());
  EXPECT_TRUE(b.hidden());
  EXPECT_FALSE(c.hidden());
  // This block holds the latest number, so the counter alone would let it swap. The delegate is
  // destroyed before it runs, and it must notice that the controller is gone instead of touching
  // it.
  auto orphan = swap_settings_page_block(&settings, &c, &b, ++settings.settings_page_generation);
  w.delegate.reset();
  orphan();
  EXPECT_FALSE(c.hidden());
}

TEST(HelpBubble, PlacementTable) {
  const app::platform::Size modal{944, 620};
  struct Case {
    const char* what;
    int key;
    Rect button;
    app::platform::Point origin;
  };
  // The bubble is 380 by 94 and centred on its control: for a tile at y 252, 132 high, y is 252 +
  // 66 - 47 = 271. Keys 2 and 3 take a fixed x of 944 - 380 - 22 = 542. Tiles put it 10 points to
  // their right if it fits, 248 + 156 + 10 = 414, else to their left, 414 - 380 - 10 = 24. The
  // result is kept within x 14 to 550 and y 22 to 504.
  const Case cases[] = {
      {"timestamps check box, right-aligned", 2, {40, 300, 30, 30}, {542, 268}},
      {"near the top: 22 points from the edge", 3, {40, 590, 30, 30}, {542, 504}},
      {"near the bottom", 3, {40, 0, 30, 30}, {542, 22}},
      {"tile on the left: to its right", 10, {40, 300, 148, 100}, {198, 303}},
      {"tile near the right edge: to its left", 14, {700, 300, 148, 100}, {310, 303}},
      // The panel's own controls, in the modal (pages stand at (234, 89)).
      {"timestamps toggle", 2, {270, 419, 30, 30}, {542, 387}},
      {"join/leave toggle", 3, {270, 371, 30, 30}, {542, 339}},
      {"tile 0, first column: right", 10, {248, 252, 156, 132}, {414, 271}},
      {"tile 1: left", 11, {414, 252, 156, 132}, {24, 271}},
      {"tile 2: left", 12, {580, 252, 156, 132}, {190, 271}},
      {"tile 3: left", 13, {746, 252, 156, 132}, {356, 271}},
      {"tile 4, second row: right", 14, {248, 110, 156, 132}, {414, 129}},
      {"tile 7, second row: left", 17, {746, 110, 156, 132}, {356, 129}},
      // Clamps: neither side fits, or the control lies past the modal.
      {"too wide for either side: left edge", 10, {100, 300, 500, 30}, {14, 268}},
      {"past the right edge: right limit", 10, {950, 300, 10, 10}, {550, 258}},
      {"past the top", 10, {40, 700, 10, 10}, {60, 504}},
      {"below the bottom", 10, {40, -50, 10, 10}, {60, 22}},
  };
  for (const Case& c : cases) EXPECT_EQ(help_bubble_origin(c.key, c.button, modal), c.origin) << c.what;
}

TEST(HelpBubble, EntranceStartsBesideItsPlace) {
  // The bubble slides in from the control's side, 3 points low.
  struct Case {
    Rect placed, button, start;
  };
  // The size stays the same and x moves 8 points towards the control. A bubble at 414 beside a
  // tile at 248 starts at 406; one at 24 beside a tile at 414 starts at 32. As y grows upwards,
  // starting low means 271 - 3 = 268.
  const Case cases[] = {
      {{542, 387, 380, 94}, {270, 419, 30, 30}, {534, 384, 380, 94}},    // toggle: the bubble is right of it
      {{414, 271, 380, 94}, {248, 252, 156, 132}, {406, 268, 380, 94}},  // first column: 8 further left
      {{24, 271, 380, 94}, {414, 252, 156, 132}, {32, 268, 380, 94}},    // other columns: 8 further right
  };
  for (const Case& c : cases) EXPECT_EQ(help_bubble_entry_frame(c.placed, c.button), c.start);
}

}  // namespace
