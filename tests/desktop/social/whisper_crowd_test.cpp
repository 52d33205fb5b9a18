// Ten thousand people the session cannot place whisper at once: through the
// chat session over its record seam, then into the window through its event
// pump, with the friends panel open and closed. Counted, never timed: the
// heap allocations a whisper costs the session, and a channel line while
// they wait; how often a pump tick draws the list and how many row views
// it holds; the heap each conversation keeps.
//
// This program counts every allocation made through operator new, so it
// runs alone (not in the friends panel's test program).

#include <gtest/gtest.h>
#include <malloc.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "app/desktop/controls/pointer_button.hpp"
#include "app/desktop/model/chat_window_model.hpp"
#include "chat/session/live_chat.hpp"
#include "friends_fixture.hpp"
#include "seam_session.hpp"

namespace {

std::atomic<std::uint64_t> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace std::chrono_literals;
using chat::ChatEvent;
using chat::session::LiveChat;
using native::model::IncomingKind;
using native::model::make_incoming;
namespace routes = native::stream::routes;

constexpr std::size_t kWhisperers = 10000;
constexpr std::size_t kBatch = 1000;

// Bytes the heap holds now, every arena and mapping counted.
std::size_t heap_in_use() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

native::model::ToonFullName stranger(std::size_t i) { return {1, 0x5332, 1, "Stranger" + std::to_string(i)}; }

// A session in the public channel 1033 (slot 0) over a scripted link, its
// clock standing still unless the test moves it.
struct Session : desktop_test::SeamSession {
  Session() { (void)drain(); }

  void push_line(std::size_t i) {
    script->push(routes::kChatMessage, make_incoming<IncomingKind::ChatMessage>(
                                           native::model::ChatMessage{0, 100 + std::uint32_t(i % 7), "line"}));
  }
};

// How many allocations `work` makes.
template <class Work>
std::uint64_t counted(Work&& work) {
  const std::uint64_t before = allocations.load();
  work();
  return allocations.load() - before;
}

// The list's document views: the laid-out items that have a view now.
std::size_t row_views(friends_test::Social& w) {
  std::size_t n = 0;
  for (app::platform::View* view : w.items()) n += view != nullptr;
  return n;
}

// Counts the documents the friends list is given: one per drawing of the
// list.
struct DrawCounter : QObject {
  int draws = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ChildAdded) ++draws;
    return false;
  }
};

TEST(WhisperCrowd, TenThousandStrangersCostEachWhisperTheSameInTheSessionAndTheWindow) {
  // ---- The session ----
  Session s;
  ASSERT_TRUE(s.chat);
  // A channel line with nobody waiting: the reference for one while ten
  // thousand wait.
  const std::uint64_t quiet_lines = counted([&] {
    for (std::size_t i = 0; i < kBatch; ++i) s.push_line(i);
    (void)s.drain();
  });

  const std::size_t heap_before_whispers = heap_in_use();
  // Each stranger's whisper waits while the server is asked who they are;
  // the allocations of a batch of whispers stay flat however many wait.
  std::vector<std::uint64_t> per_batch;
  for (std::size_t batch = 0; batch < kWhisperers / kBatch; ++batch) {
    per_batch.push_back(counted([&] {
      for (std::size_t i = batch * kBatch; i < (batch + 1) * kBatch; ++i)
        s.script->push(routes::kWhisper, make_incoming<IncomingKind::ChatWhisper>(
                                             native::model::ChatWhisper{stranger(i), "hi #" + std::to_string(i)}));
      for (const ChatEvent& event : s.drain()) ASSERT_EQ(event.as<ChatEvent::Whisper>(), nullptr) << "held";
    }));
    ASSERT_LE(per_batch.back(), 2 * per_batch.front() + kBatch)
        << "whispers " << batch * kBatch << " to " << (batch + 1) * kBatch - 1 << " cost " << per_batch.back()
        << " allocations against " << per_batch.front() << " for the first " << kBatch;
  }
  ASSERT_EQ(s.chat->held_whisper_count(), kWhisperers);

  // Channel lines go their quick way while they wait.
  const std::uint64_t crowded_lines = counted([&] {
    for (std::size_t i = 0; i < kBatch; ++i) s.push_line(i);
    (void)s.drain();
  });
  EXPECT_LE(crowded_lines, quiet_lines + kBatch / 10) << "a channel line with " << kWhisperers << " whispers held";

  // The server knows none of them: each goes on under their own name, in
  // order, at the cost of the first answers.
  std::vector<ChatEvent::Whisper> whispers;
  for (std::size_t batch = 0; batch < kWhisperers / kBatch; ++batch) {
    const std::uint64_t cost = counted([&] {
      for (std::size_t i = batch * kBatch; i < (batch + 1) * kBatch; ++i)
        s.script->push(routes::kResolveToonName, make_incoming<IncomingKind::ToonNameResolved>(
                                                     native::model::ToonNameResolved{stranger(i), 1, std::nullopt}));
      for (ChatEvent& event : s.drain())
        if (auto* whisper = std::get_if<ChatEvent::Whisper>(&event.value)) whispers.push_back(std::move(*whisper));
    });
    if (batch == 0) per_batch.front() = cost;
    ASSERT_LE(cost, 2 * per_batch.front() + kBatch) << "answers " << batch * kBatch;
  }
  ASSERT_EQ(whispers.size(), kWhisperers);
  EXPECT_EQ(s.chat->held_whisper_count(), 0u);
  for (std::size_t i = 0; i < kWhisperers; i += 997) {
    EXPECT_EQ(whispers[i].text, "hi #" + std::to_string(i));
    EXPECT_EQ(whispers[i].partner.key, chat::PartnerKey(chat::PartnerKey::Toon{stranger(i)}));
  }
  EXPECT_LE(heap_in_use(), heap_before_whispers + kWhisperers * 2048)
      << "what the session keeps of each, their lines as events included";

  // ---- The window ----
  friends_test::Social w;
  w.set_friends({friends_test::pal("Artanis#1", chat::PresenceState::Available)});
  app::platform::Button* friends_button = nullptr;
  for (auto* button : w.state().window->findChildren<app::platform::Button*>())
    if (button->toolTip() == "Friends and private messages") friends_button = button;
  ASSERT_TRUE(friends_button);
  const auto click_friends = [&] {
    QTest::mouseClick(friends_button, Qt::LeftButton, {}, friends_button->rect().center());
    desktop_test::settle();
  };
  DrawCounter drawn;
  w.social().friends_list->content_view()->installEventFilter(&drawn);
  // Enough views for what shows and three screens above and below it (the
  // list keeps views that far, so a scroll back finds them), and the
  // headers: a few dozen, whatever the length of the list.
  const std::size_t most_views = 7 * std::size_t(348 / 52 + 1) + 4;
  const std::size_t tick = 250;
  const auto pump = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      ASSERT_TRUE(w.network.events.send(app::connection::ClientEvent::Chat{ChatEvent(whispers[i])}));
    w.delegate->pump().tick();
    QCoreApplication::processEvents();  // what the tick let go of
  };

  // The panel open: a tick draws the list once, with views for what shows.
  click_friends();
  ASSERT_TRUE(w.social().panel_shown());
  const std::size_t heap_at_start = heap_in_use();
  for (std::size_t from = 0; from < kWhisperers / 2; from += tick) {
    drawn.draws = 0;
    pump(from, from + tick);
    ASSERT_LE(drawn.draws, 1) << "one tick of " << tick << " whispers, from " << from;
    ASSERT_LE(row_views(w), most_views) << "after " << from + tick << " conversations";
  }
  EXPECT_EQ(w.items().size(), 1 + kWhisperers / 2 + 1 + 2) << "laid out, all of them";

  // Closed, the panel is not drawn; opened, it is drawn once.
  click_friends();
  ASSERT_FALSE(w.social().panel_shown());
  drawn.draws = 0;
  for (std::size_t from = kWhisperers / 2; from < kWhisperers; from += tick) pump(from, from + tick);
  EXPECT_EQ(drawn.draws, 0);
  click_friends();
  ASSERT_TRUE(w.social().panel_shown());
  EXPECT_EQ(drawn.draws, 1);
  EXPECT_LE(row_views(w), most_views);
  EXPECT_EQ(w.model().social().conversations().size(), kWhisperers);
  EXPECT_LE(heap_in_use(), heap_at_start + kWhisperers * 8192) << "what the window keeps of each conversation";

  // Turning the wheel to the end of the list shows its last rows, and only
  // the rows near them have views.
  auto* clip = w.social().friends_list->content_view();
  for (int turn = 0; turn < 200 && w.social().friends_list->visible_rect().y > 0; ++turn) {
    const QPointF at(100, 100);
    QWheelEvent wheel(at, clip->mapToGlobal(at), QPoint(0, -6000), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(clip, &wheel);
  }
  EXPECT_EQ(w.social().friends_list->visible_rect().y, 0) << "at the end";
  EXPECT_LE(row_views(w), most_views);
  const auto items = w.items();
  EXPECT_NE(items.back(), nullptr) << "the last friend's row shows";
  EXPECT_EQ(items.front(), nullptr) << "the Whispers header, far above, has no view";
}

}  // namespace
