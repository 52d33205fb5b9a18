#pragma once

#include <cstddef>
#include <deque>

#include "app/connection/connection_stage.hpp"

namespace app::desktop {

// The sessions the window asked the network thread for and has not yet
// seen end, oldest first, so that every event is read against the session
// it belongs to. The thread runs one session per Connect, in the order
// asked, and ends each with one stage 0; a Disconnect it reads only once
// the session before it is connected (a failed start-up drops it), so a
// CANCEL holds for exactly the session it calls off, however many
// Connects and cancels are queued behind or before it. Main thread.
//
// Example: Connect, CANCEL, RECONNECT, CANCEL queue two called-off
// sessions; the first stage 0 ends the first of them with a Connect still
// waiting, the second ends the second with none.
class SessionRequests {
 public:
  // How one stage reads against the sessions asked for.
  struct StageReading {
    // The session it belongs to was called off by CANCEL.
    bool cancelled = false;
    // Stage 0 only: another Connect waits behind the session that ended,
    // so the window stays in its connecting state.
    bool connect_waiting = false;
  };

  // A Connect was queued.
  void connect_sent();
  // CANCEL: the newest session asked for is called off; false when none
  // is outstanding.
  bool cancel_newest();
  // A stage arrived; stage 0 ends the oldest session. A stage 1 while the
  // oldest session had already started means its end was never seen (a
  // Connect the thread dropped while connected): it is taken as ended.
  StageReading stage_arrived(connection::ConnectionStage stage);
  // Whether the session whose events arrive now was called off.
  bool current_cancelled() const { return !sessions_.empty() && sessions_.front().cancelled; }
  std::size_t outstanding() const { return sessions_.size(); }

 private:
  struct Session {
    bool cancelled = false;
    bool started = false;  // its stage 1 (or a later stage) arrived
  };
  std::deque<Session> sessions_;
};

}  // namespace app::desktop
