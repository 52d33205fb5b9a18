#pragma once

// A reply channel that carries at most one value, from one thread to one
// waiting thread. The sender is consumed by its send; a sender that goes
// away without sending closes the channel, which the waiting receiver sees.
// A send that finds the receiver gone hands the value back.
//
// Example: auto [tx, rx] = oneshot<int>(); std::move(tx).send(7); gives
// rx.recv() == 7; with `tx` dropped unsent instead, rx.recv() == nullopt.

#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace app::connection {

namespace detail {

template <class T>
struct OneshotState {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<T> value;
  bool sender_alive = true;
  bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class OneshotReceiver;

template <class T>
class OneshotSender {
 public:
  OneshotSender(OneshotSender&& other) noexcept : state_(std::move(other.state_)) {}
  OneshotSender& operator=(OneshotSender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  OneshotSender(const OneshotSender&) = delete;
  OneshotSender& operator=(const OneshotSender&) = delete;
  ~OneshotSender() { close(); }

  // Delivers the one value and closes the sending side; hands the value
  // back when the receiver no longer exists (or this sender was used up).
  // Any thread.
  std::expected<void, T> send(T value) && {
    auto state = std::move(state_);
    if (!state) return std::unexpected<T>(std::move(value));
    {
      std::lock_guard lock(state->mutex);
      state->sender_alive = false;
      if (!state->receiver_alive) return std::unexpected<T>(std::move(value));
      state->value.emplace(std::move(value));
    }
    state->ready.notify_all();
    return {};
  }

 private:
  template <class U>
  friend std::pair<OneshotSender<U>, OneshotReceiver<U>> oneshot();

  explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> state) : state_(std::move(state)) {}

  void close() noexcept {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->sender_alive = false;
    }
    state_->ready.notify_all();
    state_.reset();
  }

  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
class OneshotReceiver {
 public:
  OneshotReceiver(OneshotReceiver&& other) noexcept : state_(std::move(other.state_)) {}
  OneshotReceiver& operator=(OneshotReceiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  OneshotReceiver(const OneshotReceiver&) = delete;
  OneshotReceiver& operator=(const OneshotReceiver&) = delete;
  ~OneshotReceiver() { close(); }

  // Waits, without a time limit, for the value; nullopt when the sender went
  // away without sending one. A second call reports closed. Owner thread only.
  std::optional<T> recv() {
    if (!state_) return std::nullopt;
    std::optional<T> out;
    {
      std::unique_lock lock(state_->mutex);
      state_->ready.wait(lock, [&] { return state_->value.has_value() || !state_->sender_alive; });
      if (state_->value) out.emplace(std::move(*state_->value));
      state_->value.reset();
    }
    return out;
  }

 private:
  template <class U>
  friend std::pair<OneshotSender<U>, OneshotReceiver<U>> oneshot();

  explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> state) : state_(std::move(state)) {}

  void close() noexcept {
    if (!state_) return;
    std::optional<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      if (state_->value) dropped.emplace(std::move(*state_->value));
      state_->value.reset();
    }
    state_.reset();
  }

  std::shared_ptr<detail::OneshotState<T>> state_;
};

// A new reply channel.
template <class U>
std::pair<OneshotSender<U>, OneshotReceiver<U>> oneshot() {
  auto state = std::make_shared<detail::OneshotState<U>>();
  return {OneshotSender<U>(state), OneshotReceiver<U>(state)};
}

}  // namespace app::connection
