/*
 * Time-outs get the steady clock, which never steps back; wall time gets the system clock, which
 * can be adjusted.
 */
#include "chat/session/session_environment.hpp"

#include "bgs/model/kernel_random.hpp"

namespace chat::session {

SessionEnvironment SessionEnvironment::system() {
  return SessionEnvironment{[] { return std::chrono::steady_clock::now(); },
                            [] { return std::chrono::system_clock::now(); }, bgs::model::kernel_random<std::uint32_t>};
}

}  // namespace chat::session
