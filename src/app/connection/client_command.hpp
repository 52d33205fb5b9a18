#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/connection/thread_queue.hpp"
#include "chat/chat_channel.hpp"
#include "chat/whisper_partner.hpp"
#include "chat/whisper_target.hpp"

namespace app::connection {

// What the window asks of the network thread, one command per user action.
struct ClientCommand {
  // Runs one whole session; `channels` are the open tabs in tab order.
  struct Connect {
    std::vector<chat::ChatChannel> channels;
    bool fresh_login = false;  // when set, the stored web credentials are not used
  };
  struct Disconnect {};
  // Deletes the stored web credentials (and ends a running session).
  struct SignOut {};
  struct JoinChannel {
    chat::ChatChannel channel;
  };
  // `index` is the server's slot that the join answer gave the tab.
  struct LeaveChannel {
    std::uint8_t index = 0;
  };
  struct SendMessage {
    std::string text;
    std::uint8_t index = 0;
  };
  struct SendWhisper {
    chat::WhisperPartner peer;  // the conversation it was written in
    std::string text;
    chat::WhisperTarget target;
  };
  struct AnswerGroupInvitation {
    std::uint32_t group_id = 0;
    bool accept = false;
  };
  struct SearchGroups {
    std::string text;
  };
  // Ends the session that runs, or the thread when none does.
  struct Shutdown {};

  // The kinds in tag order.
  using Value = std::variant<Connect, Disconnect, SignOut, JoinChannel, LeaveChannel, SendMessage, SendWhisper,
                             AnswerGroupInvitation, SearchGroups, Shutdown>;
  Value value;

  template <class Kind>
    requires std::constructible_from<Value, Kind&&> && (!std::same_as<std::decay_t<Kind>, ClientCommand>)
  ClientCommand(Kind&& kind) : value(std::forward<Kind>(kind)) {}

  // The kind's payload, or null.
  template <class Kind>
  const Kind* as() const {
    return std::get_if<Kind>(&value);
  }
};

// The window's end of the command queue and the network thread's.
using CommandSender = Sender<ClientCommand>;
using CommandReceiver = Receiver<ClientCommand>;

}  // namespace app::connection
