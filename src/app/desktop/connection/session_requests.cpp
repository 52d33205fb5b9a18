#include "app/desktop/connection/session_requests.hpp"

namespace app::desktop {

using connection::ConnectionStage;

void SessionRequests::connect_sent() { sessions_.push_back({}); }

bool SessionRequests::cancel_newest() {
  if (sessions_.empty()) return false;
  sessions_.back().cancelled = true;
  return true;
}

SessionRequests::StageReading SessionRequests::stage_arrived(ConnectionStage stage) {
  if (stage == ConnectionStage::Offline) {
    // A stage 0 with nothing asked for (a sign-out while idle) ends nothing.
    if (sessions_.empty()) return {};
    const bool cancelled = sessions_.front().cancelled;
    sessions_.pop_front();
    return {cancelled, !sessions_.empty()};
  }
  if (stage == ConnectionStage::SigningIn && !sessions_.empty() && sessions_.front().started) sessions_.pop_front();
  // A session the window did not ask for (none is outstanding) is read as
  // one it did, not called off.
  if (sessions_.empty()) sessions_.push_back({});
  sessions_.front().started = true;
  return {sessions_.front().cancelled, false};
}

}  // namespace app::desktop
