#pragma once

#include <cstdint>
#include <optional>

#include "chat/chat_channel.hpp"
#include "chat/session/member_map.hpp"
#include "chat/session/roster_order.hpp"

namespace chat::session {

// One channel the server has placed us in, under the slot it chose. An
// entry made by a member page that came before the join answer has no
// channel and no local member yet.
struct JoinedChannel {
  std::optional<ChatChannel> channel;
  std::optional<std::uint32_t> local_member;
  MemberMap members;
  bool complete = false;  // the initial listing has ended; never cleared
  RosterOrder order;      // of the channel's last roster
};

}  // namespace chat::session
