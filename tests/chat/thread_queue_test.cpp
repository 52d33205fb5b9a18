// The two queues between the threads and the web login's one-shot reply:
// hand-back on a dead end, queued values before closed, the three outcomes
// of a take without waiting, a blocked receive woken by the last sender.

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/connection/thread_queue.hpp"
#include "app/connection/oneshot.hpp"
#include "app/connection/web_login_request.hpp"

namespace {

using app::connection::oneshot;
using app::connection::thread_queue;
using app::connection::TryRecvError;

TEST(ThreadQueue, DeliversInOrderAndHandsBackWhenTheReceiverIsGone) {
  auto [tx, rx] = thread_queue<std::string>();
  ASSERT_TRUE(tx.send("a"));
  ASSERT_TRUE(tx.send("b"));
  EXPECT_EQ(rx.recv(), "a");
  EXPECT_EQ(rx.try_recv(), "b");
  EXPECT_EQ(rx.try_recv(), std::unexpected(TryRecvError::Empty));

  { auto gone = std::move(rx); }
  auto back = tx.send("c");
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error(), "c");
}

TEST(ThreadQueue, QueuedValuesComeBeforeTheClosedReport) {
  auto [tx, rx] = thread_queue<int>();
  auto copy = tx;
  ASSERT_TRUE(tx.send(1));
  ASSERT_TRUE(copy.send(2));
  tx = {};
  // One copy of the sender is still there: open, only empty after the values.
  EXPECT_EQ(rx.try_recv(), 1);
  EXPECT_EQ(rx.try_recv(), 2);
  EXPECT_EQ(rx.try_recv(), std::unexpected(TryRecvError::Empty));

  ASSERT_TRUE(copy.send(3));
  copy = {};
  EXPECT_EQ(rx.recv(), 3);
  EXPECT_EQ(rx.recv(), std::nullopt);
  EXPECT_EQ(rx.try_recv(), std::unexpected(TryRecvError::Disconnected));
}

// try_recv looks at an empty open queue without its lock: whatever
// changed it last, a batch, a take of everything or the last sender going,
// the next try_recv sees it.
TEST(ThreadQueue, TryRecvSeesEveryKindOfChange) {
  auto [tx, rx] = thread_queue<int>();
  EXPECT_EQ(rx.try_recv(), std::unexpected(TryRecvError::Empty));
  std::vector<int> batch{1, 2};
  ASSERT_TRUE(tx.send_batch(batch));
  EXPECT_EQ(rx.try_recv(), 1);
  std::vector<int> rest;
  ASSERT_TRUE(rx.try_recv_all(rest));
  EXPECT_EQ(rest, std::vector<int>{2});
  EXPECT_EQ(rx.try_recv(), std::unexpected(TryRecvError::Empty));
  ASSERT_TRUE(tx.send_all({3}));
  EXPECT_EQ(rx.try_recv(), 3);
  auto copy = tx;
  tx = {};
  EXPECT_EQ(rx.try_recv(), std::unexpected(TryRecvError::Empty)) << "a copy still sends";
  std::thread([gone = std::move(copy)]() mutable { gone = {}; }).join();
  EXPECT_EQ(rx.try_recv(), std::unexpected(TryRecvError::Disconnected));
}

TEST(ThreadQueue, TheLastSenderGoingAwayWakesABlockedReceive) {
  auto [tx, rx] = thread_queue<int>();
  std::optional<int> got = 99;
  std::thread reader([&rx = rx, &got] { got = rx.recv(); });
  auto moved = std::move(tx);  // a moved-from sender does not count
  moved = {};
  reader.join();
  EXPECT_EQ(got, std::nullopt);
}

TEST(ThreadQueue, AReceiverGoingAwayReleasesWhatWasQueued) {
  auto [tx, rx] = thread_queue<std::shared_ptr<int>>();
  auto value = std::make_shared<int>(5);
  ASSERT_TRUE(tx.send(value));
  EXPECT_EQ(value.use_count(), 2);
  { auto gone = std::move(rx); }
  EXPECT_EQ(value.use_count(), 1);
}

TEST(ThreadQueue, ABatchArrivesWholeInOrderAndComesBackWhenTheReceiverIsGone) {
  auto [tx, rx] = thread_queue<int>();
  ASSERT_TRUE(tx.send(1));
  ASSERT_TRUE(tx.send_all({2, 3, 4}));
  ASSERT_TRUE(tx.send_all({}));
  std::vector<int> got;
  EXPECT_TRUE(rx.try_recv_all(got));
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(rx.try_recv_all(got));
  EXPECT_TRUE(got.empty());

  { auto gone = std::move(rx); }
  auto back = tx.send_all({5, 6});
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error(), (std::vector<int>{5, 6}));
}

// A sender that keeps its batch vector and a receiver that keeps its own
// pass the same storage between them: nothing is lost or reordered, a
// parked receiver is woken, and a batch the receiver can no longer take is
// left with the sender.
TEST(ThreadQueue, AKeptBatchTradesItsRoomWithTheQueueAndKeepsItsOrder) {
  auto [tx, rx] = thread_queue<int>();
  std::atomic<int> wakes = 0;
  rx.set_waker([&] { ++wakes; });
  std::vector<int> batch;
  batch.reserve(64);
  const int* room = batch.data();
  batch = {1, 2};
  EXPECT_TRUE(tx.all_taken());
  ASSERT_TRUE(rx.park());
  ASSERT_TRUE(tx.send_batch(batch));
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(wakes, 1);
  EXPECT_FALSE(tx.all_taken());
  batch.push_back(3);  // behind what waits: appended, the batch keeps its room
  ASSERT_TRUE(tx.send_batch(batch));
  EXPECT_TRUE(batch.empty());
  EXPECT_GE(batch.capacity(), 1u);
  std::vector<int> got;
  ASSERT_TRUE(rx.try_recv_all(got));
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(got.data(), room) << "the batch's room reached the receiver";
  EXPECT_TRUE(tx.all_taken());

  // The receiver's next take leaves its room in the queue, and the sender's
  // next batch gets it back.
  batch = {4};
  ASSERT_TRUE(tx.send_batch(batch));
  ASSERT_TRUE(rx.try_recv_all(got));
  EXPECT_EQ(got, (std::vector<int>{4}));
  batch = {5};
  ASSERT_TRUE(tx.send_batch(batch));
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(batch.data(), room) << "the room came back to the sender";
  EXPECT_TRUE(tx.send_batch(batch)) << "an empty batch sends nothing";
  ASSERT_TRUE(rx.try_recv_all(got));
  EXPECT_EQ(got, (std::vector<int>{5}));

  { auto gone = std::move(rx); }
  batch = {5, 6};
  EXPECT_FALSE(tx.send_batch(batch));
  EXPECT_EQ(batch, (std::vector<int>{5, 6}));
}

// A parked receiver is woken once by the next send, from the sender's
// thread; a receiver with values waiting does not park, and one that took
// them and parked again is woken again.
TEST(ThreadQueue, AParkedReceiverIsWokenOnceByTheNextSend) {
  auto [tx, rx] = thread_queue<int>();
  std::atomic<int> wakes = 0;
  rx.set_waker([&] { ++wakes; });
  ASSERT_TRUE(tx.send(1));
  EXPECT_EQ(wakes, 0) << "nobody parked";
  EXPECT_FALSE(rx.park()) << "a value waits";
  ASSERT_TRUE(tx.send(2));
  EXPECT_EQ(wakes, 0);

  std::vector<int> got;
  EXPECT_TRUE(rx.try_recv_all(got));
  EXPECT_EQ(got.size(), 2u);
  EXPECT_TRUE(rx.park());
  std::thread([tx = tx]() mutable {
    (void)tx.send(3);
    (void)tx.send_all({4, 5});
  }).join();
  EXPECT_EQ(wakes, 1) << "one wake for everything sent after parking";
  EXPECT_TRUE(rx.try_recv_all(got));
  EXPECT_EQ(got, (std::vector<int>{3, 4, 5}));
  EXPECT_TRUE(rx.park());
  ASSERT_TRUE(tx.send_all({6}));
  EXPECT_EQ(wakes, 2);

  // A receiver gone takes its waker along: nothing calls it any more.
  EXPECT_TRUE(rx.try_recv_all(got) && got.size() == 1 && rx.park());
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.send(7));
  EXPECT_EQ(wakes, 2);
}

TEST(Oneshot, CarriesOneValueAcrossThreads) {
  auto [tx, rx] = oneshot<std::string>();
  std::thread writer([tx = std::move(tx)]() mutable { ASSERT_TRUE(std::move(tx).send("ticket")); });
  EXPECT_EQ(rx.recv(), "ticket");
  writer.join();
  EXPECT_EQ(rx.recv(), std::nullopt) << "the sender is used up";
}

TEST(Oneshot, ASenderReleasedWithoutAValueReportsClosed) {
  auto [tx, rx] = oneshot<int>();
  std::optional<int> got = 99;
  std::thread reader([&rx = rx, &got] { got = rx.recv(); });
  { auto dropped = std::move(tx); }
  reader.join();
  EXPECT_EQ(got, std::nullopt);
}

TEST(Oneshot, ASendToAReceiverThatIsGoneHandsTheValueBack) {
  auto [tx, rx] = oneshot<std::unique_ptr<int>>();
  { auto gone = std::move(rx); }
  auto back = std::move(tx).send(std::make_unique<int>(7));
  ASSERT_FALSE(back);
  EXPECT_EQ(*back.error(), 7);
}

// The network thread's side of a web login, with the test as the window.
class WebLoginRequest : public ::testing::Test {
 protected:
  const bgs::model::LoginPageAddress address{"https://eu.login.example.test/login", "eu.login.example.test"};
};

TEST_F(WebLoginRequest, ReturnsTheWindowsAnswer) {
  auto [events, window] = thread_queue<app::connection::ClientEvent>();
  std::thread login_window([&window = window, this] {
    auto event = window.recv();
    ASSERT_TRUE(event);
    auto* login = event->as<app::connection::ClientEvent::WebLogin>();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->url, (app::connection::LoginPageAddress{address.url, address.host}));
    ASSERT_TRUE(std::move(login->reply)
                    .send(error::fail(error::Error::authentication("Battle.net authentication was cancelled"))));
  });
  auto result = app::connection::request_web_login(events, address);
  login_window.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "authentication error: Battle.net authentication was cancelled");

  std::thread second_window([&window = window] {
    auto event = window.recv();
    auto ticket = bgs::model::SecretBytes::make(bgs::model::SecretBuffer{'S', 'T'});
    ASSERT_TRUE(ticket);
    ASSERT_TRUE(std::move(event->as<app::connection::ClientEvent::WebLogin>()->reply).send(std::move(*ticket)));
  });
  auto ticket = app::connection::request_web_login(events, address);
  second_window.join();
  ASSERT_TRUE(ticket);
  EXPECT_EQ(ticket->expose().size(), 2u);
}

TEST_F(WebLoginRequest, AClosedReplyOrAMissingWindowIsApplicationClosed) {
  auto [events, window] = thread_queue<app::connection::ClientEvent>();
  std::thread login_window([&window = window] {
    auto event = window.recv();
    ASSERT_TRUE(event);  // released with its reply sender unused
  });
  auto dropped = app::connection::request_web_login(events, address);
  login_window.join();
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().message(), "transport error: application closed");

  { auto gone = std::move(window); }
  auto undelivered = app::connection::request_web_login(events, address);
  ASSERT_FALSE(undelivered);
  EXPECT_EQ(undelivered.error().message(), "transport error: application closed");
}

}  // namespace
