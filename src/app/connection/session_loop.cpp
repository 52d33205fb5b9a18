#include "app/connection/session_loop.hpp"

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/connection/network_thread.hpp"
#include "auth/file_credential_store.hpp"
#include "chat/white_space.hpp"
#include "error/try.hpp"

namespace app::connection {

namespace {

using namespace std::chrono_literals;
using chat::session::LiveChat;

constexpr auto kUpkeepInterval = 60s;
// Past this many events a batch is handed over even while more records are
// ready, so that a server that never pauses does not keep the window
// waiting; and the most lines taken in one run without a loop pass.
constexpr std::size_t kMostBatched = 256;

error::Error application_closed() { return error::Error::transport("application closed"); }

// What handling one command leaves: the loop goes on, or the session is
// over with this result.
using Outcome = std::optional<error::Result<void>>;
constexpr std::nullopt_t kGoOn = std::nullopt;

Outcome ended(error::Error failure) { return error::Result<void>(error::fail(std::move(failure))); }
Outcome ended_well() { return error::Result<void>(); }

// A refusal the user reads as a transcript line: a protocol refusal by its
// own message, without the kind's prefix.
// Example: a NativeProtocol error "x" gives "x"; a Transport error "y"
// gives "transport error: y".
std::string bare_text(const error::Error& refusal) {
  if (refusal.is(error::ErrorKind::NativeProtocol)) return std::string(refusal.text());
  return refusal.message();
}

class Loop {
 public:
  Loop(CommandReceiver& commands, EventSender& events, LiveChat session)
      : commands_(commands), events_(events), session_(std::move(session)) {}
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;
  // Whatever the loop ends with, the window gets what it was told first,
  // and what the session still held for it (see wind_up).
  ~Loop() {
    if (!closed_) wind_up();
    hand_over();
  }

  // Queues an event for the next hand-over.
  void post(ClientEvent&& event) { batch_.push_back(std::move(event)); }
  // Queues a chat event, moved once into its place.
  void post_chat(chat::ChatEvent&& event) {
    batch_.emplace_back(std::in_place_type<ClientEvent::Chat>, std::move(event));
  }
  // The channel lines that have already arrived, into the batch at once
  // (up to its bound), without a loop pass each: a pass per line was a
  // good part of a busy session's cost. Whether there was any.
  bool take_arrived_lines() {
    LinesIntoBatch sink{batch_};
    return session_.take_arrived_lines(kMostBatched, sink) > 0;
  }
  // Gives the window every queued event at once, under one lock. The batch
  // keeps the room the channel trades back, so a steady stream of events
  // allocates nothing here.
  void hand_over() {
    // A window that is gone gets nothing; the events are released here.
    if (!events_.send_batch(batch_)) batch_.clear();
  }
  // Before a receive pass: the events (of earlier passes and of the
  // commands just taken) wait for it only while it will not wait for the
  // server, and, past the bound, only while the window has not taken the
  // last hand-over: what it gets then is the whole batch, handed over at
  // its next look and not moved event by event behind the waiting ones
  // (a busy channel's every line was moved once more that way).
  // Whether it handed over.
  bool hand_over_unless_more_are_ready() {
    if ((batch_.size() < kMostBatched || !events_.all_taken()) && session_.ready()) return false;
    hand_over();
    return true;
  }

  // Every waiting command, in order; the outcome of the one that ended the
  // session, if any. `took` tells whether there was any.
  Outcome take_commands(bool& took) {
    took = false;
    while (true) {
      auto command = commands_.try_recv();
      if (!command) {
        if (command.error() == TryRecvError::Disconnected) return shut_down();
        return kGoOn;
      }
      took = true;
      if (Outcome outcome = std::visit([this](auto& kind) { return handle(kind); }, command->value)) {
        return outcome;
      }
    }
  }

  LiveChat& session() { return session_; }

 private:
  struct LinesIntoBatch final : LiveChat::LineSink {
    explicit LinesIntoBatch(std::vector<ClientEvent>& into) : batch(into) {}
    // The line's event is made where the batch keeps it, not moved into it.
    void line(LiveChat::ArrivedLine&& line) override {
      // The batch's room was last read on the window's thread, so a write
      // to it waits for that thread's core to give it up: asked for a few
      // lines ahead, it is here when the line gets to it (without it the
      // network thread spent 1-16% more a line in four of five runs taken
      // in turns).
      if (const std::size_t ahead = batch.size() + kWriteAhead; ahead < batch.capacity()) {
        const auto* slot = reinterpret_cast<const char*>(batch.data() + ahead);
        for (std::size_t at = 0; at < sizeof(ClientEvent); at += 64) __builtin_prefetch(slot + at, 1);
      }
      batch.emplace_back(std::in_place_type<ClientEvent::Chat>, std::move(line));
    }
    static constexpr std::size_t kWriteAhead = 4;
    std::vector<ClientEvent>& batch;
  };

  // These two are made in place: GCC 12 takes a moved temporary's unused
  // alternatives for reads of uninitialised memory.
  void command_failed(std::string text) {
    batch_.emplace_back(std::in_place_type<ClientEvent::Notice>, std::move(text));
  }
  void offline() { batch_.emplace_back(std::in_place_type<ClientEvent::Stage>, ConnectionStage::Offline); }

  // What the session still held for the window goes to it ahead of
  // whatever tells it the session ended: received whispers held while the
  // server was asked who wrote them would otherwise be lost, and whispers
  // of ours still parked, shown as sent, never told failed.
  void wind_up() {
    for (chat::ChatEvent& event : session_.wind_up()) post_chat(std::move(event));
  }
  error::Result<void> close() {
    wind_up();
    closed_ = true;
    return LiveChat::close(std::move(session_));
  }

  Outcome shut_down() {
    (void)close();
    return ended(application_closed());
  }

  Outcome handle(ClientCommand::Connect&) { return kGoOn; }

  Outcome handle(ClientCommand::Disconnect&) {
    if (auto closed = close(); !closed) return ended(closed.error());
    offline();
    return ended_well();
  }

  Outcome handle(ClientCommand::SignOut&) {
    (void)close();
    // The session ended as asked; only the sign-out may have failed.
    if (auto removed = auth::FileCredentialStore::default_store().remove(); !removed)
      post(ClientEvent::Failure::of_sign_out(removed.error()));
    offline();
    return ended_well();
  }

  Outcome handle(ClientCommand::JoinChannel& command) {
    if (auto joined = session_.join_channel(std::move(command.channel)); !joined) return ended(joined.error());
    return kGoOn;
  }

  Outcome handle(ClientCommand::LeaveChannel& command) {
    if (auto left = session_.leave_channel(command.index); !left) return ended(left.error());
    return kGoOn;
  }

  Outcome handle(ClientCommand::SendMessage& command) {
    auto sent = session_.send_message(command.index, chat::trim_white_space(command.text));
    if (!sent) return ended(sent.error());
    // A line the request cannot carry was not written: the stream is intact.
    if (*sent) command_failed(bare_text(**sent));
    return kGoOn;
  }

  Outcome handle(ClientCommand::SendWhisper& command) {
    auto sent = session_.send_whisper(std::move(command.target), command.peer, chat::trim_white_space(command.text));
    if (!sent) return ended(sent.error());
    // Refused before anything was written or parked: the user reads why.
    if (*sent) command_failed(bare_text(**sent));
    return kGoOn;
  }

  Outcome handle(ClientCommand::AnswerGroupInvitation& command) {
    auto answered = session_.answer_group_invitation(command.group_id, command.accept);
    // A failed write may have left half a record on the encrypted stream,
    // which nothing after it could survive.
    if (!answered) return ended(answered.error());
    if (*answered) command_failed((*answered)->message());
    return kGoOn;
  }

  Outcome handle(ClientCommand::SearchGroups& command) {
    // The text goes as typed; a search that cannot be built is dropped by
    // the session, a failed write ends it.
    if (auto searched = session_.search_groups(command.text); !searched) return ended(searched.error());
    return kGoOn;
  }

  Outcome handle(ClientCommand::Shutdown&) { return shut_down(); }

  CommandReceiver& commands_;
  EventSender& events_;
  LiveChat session_;
  bool closed_ = false;  // session_ was closed, and so moved from
  std::vector<ClientEvent> batch_;
};

}  // namespace

error::Result<void> run_session_loop(CommandReceiver& commands, EventSender& events, LiveChat session,
                                     const std::function<std::chrono::steady_clock::time_point()>& now) {
  Loop loop(commands, events, std::move(session));
  auto keep_alive_due = now();
  auto maintenance_due = keep_alive_due;
  auto pass = keep_alive_due;
  // Whether time may have passed since the clock was last read: the
  // previous pass handed over and so may have waited for the server, or
  // commands were carried out. Between hand-overs a pass only takes a record
  // that was already there (at most kMostBatched of them, microseconds in
  // all), and a clock read per record was a noticeable share of a busy
  // session's cost, so those passes keep the last reading.
  bool clock_stale = true;
  while (true) {
    bool took_commands = false;
    if (Outcome outcome = loop.take_commands(took_commands)) return std::move(*outcome);
    // The reading serves the pass; the clock is read again after an upkeep
    // call, whose return the next deadline counts from.
    if (clock_stale || took_commands) pass = now();
    if (pass >= keep_alive_due) {
      TRY(loop.session().keep_alive());
      keep_alive_due = now() + kUpkeepInterval;
    }
    if (pass >= maintenance_due) {
      TRY(loop.session().maintain_transport());
      maintenance_due = now() + kUpkeepInterval;
    }
    clock_stale = loop.hand_over_unless_more_are_ready();
    // Commands and the clock are looked at again before the next record
    // that needs a pass of its own.
    if (loop.take_arrived_lines()) continue;
    auto event = loop.session().receive();
    if (event) {
      loop.post_chat(std::move(*event));
    } else if (!event.error().is_idle_timeout()) {
      return error::fail(event.error());
    }
  }
}

}  // namespace app::connection
