#pragma once

// The unbounded first-in-first-out queue between the window and the
// network thread (the event and command queues; a channel in this program
// is a chat channel). Any number of senders (copies count), one receiver.
//
// - `Sender::send` never blocks; when the receiver is gone it fails and
//   hands the value back, so the caller decides what becomes of it.
// - `Receiver::recv` blocks without a time limit; values already queued are
//   delivered first, and only an empty queue with no sender left reports
//   closed. The last sender going away wakes a blocked `recv`.
// - `Receiver::try_recv` never blocks: a value, Empty, or Disconnected
//   (empty and no sender left). On an empty open queue it takes no lock.
// - A receiver going away destroys the queued values (outside the lock, so
//   the destructors of secrets can run freely).
// - The queue is a vector that keeps its room, and `Sender::send_batch` and
//   `Receiver::try_recv_all` trade it for the caller's: a sender and a
//   receiver that keep their vectors pass the same few between them, so a
//   steady stream allocates nothing.
// - A receiver that sleeps between drains parks: `Receiver::park` succeeds
//   only while nothing waits, and the next send then calls the waker once
//   (on the sender's thread, under the queue's lock), so a value is never
//   left waiting unnoticed and a busy queue calls nothing.
// - `Receiver::senders_gone` is a stop token that the last sender going
//   away stops, for a wait elsewhere that nobody is left to need.
//
// Example: auto [tx, rx] = thread_queue<int>(); tx.send(1); tx = {}; gives
// rx.recv() == 1, then rx.recv() == nullopt.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace app::connection {

enum class TryRecvError { Empty, Disconnected };

namespace detail {

template <class T>
struct QueueState {
  std::mutex mutex;
  std::condition_variable ready;
  // Waiting values are queue[head...], oldest first.
  std::vector<T> queue;
  std::size_t head = 0;
  std::size_t senders = 0;
  bool receiver_alive = true;
  bool parked = false;
  std::function<void()> waker;
  // Stopped when the last sender goes.
  std::stop_source senders_gone;
  // Whether try_recv has anything to report but Empty: a value waits or no
  // sender is left. Read without the lock, so that a receiver that polls
  // an empty queue (the network thread, once per record) takes no lock.
  std::atomic<bool> worth_a_look = true;

  // Under the lock.
  bool empty() const { return head == queue.size(); }
  // Under the lock, after every change of the queue or of the senders.
  void note_change() { worth_a_look.store(!empty() || senders == 0, std::memory_order_release); }
  T take_front() {
    T value = std::move(queue[head++]);
    if (head == queue.size()) {
      queue.clear();
      head = 0;
    } else if (head >= 64 && 2 * head >= queue.size()) {
      // A receiver that never catches up still reuses the front's room.
      queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head));
      head = 0;
    }
    note_change();
    return value;
  }

  // Under the lock: the parked receiver is woken by what was just queued.
  void wake_parked() {
    if (!parked) return;
    parked = false;
    if (waker) waker();
  }
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
 public:
  // A sender that belongs to no queue: every send fails.
  Sender() = default;

  Sender(const Sender& other) : state_(other.state_) { attach(); }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(const Sender& other) {
    if (this != &other) {
      Sender copy(other);
      swap(copy);
    }
    return *this;
  }
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      detach();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Sender() { detach(); }

  // Queues the value; hands it back when the receiver no longer exists.
  // Any thread.
  std::expected<void, T> send(T value) {
    if (!state_) return std::unexpected<T>(std::move(value));
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return std::unexpected<T>(std::move(value));
      state_->queue.push_back(std::move(value));
      state_->note_change();
      state_->wake_parked();
    }
    state_->ready.notify_one();
    return {};
  }

  // Queues every value in order, under one lock; hands them all back when
  // the receiver no longer exists. Any thread.
  std::expected<void, std::vector<T>> send_all(std::vector<T> values) {
    if (values.empty()) return {};
    if (!state_) return std::unexpected<std::vector<T>>(std::move(values));
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return std::unexpected<std::vector<T>>(std::move(values));
      auto& queue = state_->queue;
      if (state_->empty() && queue.capacity() < values.size()) {
        queue = std::move(values);
      } else {
        // Grown by doubling, never to the exact size: a receiver that
        // lags behind many small batches must not copy its queue each time.
        if (queue.size() + values.size() > queue.capacity())
          queue.reserve(std::max(queue.size() + values.size(), 2 * queue.capacity()));
        for (T& value : values) queue.push_back(std::move(value));
      }
      state_->note_change();
      state_->wake_parked();
    }
    state_->ready.notify_one();
    return {};
  }

  // Queues every value of `values` in order, under one lock, and leaves
  // `values` empty with room to spare: while nothing waits, the two vectors
  // trade places, so a sender that keeps its vector lends the queue its
  // room and gets the receiver's last room back. False, with `values` as
  // they were, when the receiver no longer exists. Any thread.
  // Example: with nothing waiting, v = {1, 2} gives true, v empty, and
  // the receiver's next try_recv_all yields {1, 2}.
  bool send_batch(std::vector<T>& values) {
    if (values.empty()) return true;
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return false;
      auto& queue = state_->queue;
      if (state_->empty()) {
        queue.clear();
        state_->head = 0;
        queue.swap(values);
      } else {
        if (queue.size() + values.size() > queue.capacity())
          queue.reserve(std::max(queue.size() + values.size(), 2 * queue.capacity()));
        for (T& value : values) queue.push_back(std::move(value));
        values.clear();
      }
      state_->note_change();
      state_->wake_parked();
    }
    state_->ready.notify_one();
    return true;
  }

  // Whether the receiver has taken everything sent so far: then the next
  // send_batch hands its vector over whole instead of moving each value
  // behind the waiting ones. Takes no lock, so it may be out of date by
  // the time it returns. Any thread.
  bool all_taken() const { return state_ && !state_->worth_a_look.load(std::memory_order_acquire); }

  void swap(Sender& other) noexcept { state_.swap(other.state_); }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> thread_queue();

  explicit Sender(std::shared_ptr<detail::QueueState<T>> state) : state_(std::move(state)) { attach(); }

  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
    state_->note_change();
  }

  void detach() noexcept {
    if (!state_) return;
    bool last = false;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
      state_->note_change();
    }
    if (last) {
      state_->senders_gone.request_stop();
      state_->ready.notify_all();
    }
    state_.reset();
  }

  std::shared_ptr<detail::QueueState<T>> state_;
};

template <class T>
class Receiver {
 public:
  // A receiver of no queue: it reports closed at once.
  Receiver() = default;

  Receiver(Receiver&& other) noexcept : state_(std::move(other.state_)) {}
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { close(); }

  // Waits for the next value; nullopt once the queue is empty and no
  // sender exists. Owner thread only.
  std::optional<T> recv() {
    if (!state_) return std::nullopt;
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return !state_->empty() || state_->senders == 0; });
    if (state_->empty()) return std::nullopt;
    return state_->take_front();
  }

  // Takes the next value without waiting. Owner thread only.
  std::expected<T, TryRecvError> try_recv() {
    if (!state_) return std::unexpected(TryRecvError::Disconnected);
    // Empty and still open when last changed: nothing to lock for. A send
    // under way is then simply one this call came before.
    if (!state_->worth_a_look.load(std::memory_order_acquire)) return std::unexpected(TryRecvError::Empty);
    std::lock_guard lock(state_->mutex);
    if (state_->empty()) {
      return std::unexpected(state_->senders == 0 ? TryRecvError::Disconnected : TryRecvError::Empty);
    }
    return state_->take_front();
  }

  // Replaces `into` with every waiting value, oldest first, without
  // waiting; false (and `into` empty) when none waits. The vectors trade
  // places, so a caller that keeps `into` lends the queue its room for
  // the next values. Owner thread only.
  bool try_recv_all(std::vector<T>& into) {
    into.clear();
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    if (state_->empty()) return false;
    if (state_->head == 0) {
      into.swap(state_->queue);
    } else {
      into.reserve(state_->queue.size() - state_->head);
      for (std::size_t i = state_->head; i < state_->queue.size(); ++i) into.push_back(std::move(state_->queue[i]));
      state_->queue.clear();
      state_->head = 0;
    }
    state_->note_change();
    return true;
  }

  // Stopped once no sender is left (never for a receiver of no queue).
  // Any thread.
  std::stop_token senders_gone() const { return state_ ? state_->senders_gone.get_token() : std::stop_token(); }

  // What a parked receiver calls on the next send: it must be cheap and
  // must not touch this queue. Owner thread only.
  void set_waker(std::function<void()> waker) {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->waker = std::move(waker);
  }

  // Parks when nothing waits and says so; with values waiting it does not
  // park and returns false. Owner thread only.
  bool park() {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    state_->parked = state_->empty();
    return state_->parked;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> thread_queue();

  explicit Receiver(std::shared_ptr<detail::QueueState<T>> state) : state_(std::move(state)) {}

  void close() noexcept {
    if (!state_) return;
    std::vector<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      state_->waker = nullptr;
      dropped.swap(state_->queue);
      state_->head = 0;
    }
    state_.reset();
  }

  std::shared_ptr<detail::QueueState<T>> state_;
};

// A new queue with one sender and its receiver.
template <class T>
std::pair<Sender<T>, Receiver<T>> thread_queue() {
  auto state = std::make_shared<detail::QueueState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace app::connection
