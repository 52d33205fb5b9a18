#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace chat {

// The key of a channel everywhere in the program: the Connect list, joins,
// the session's outstanding and joined channels, the window's tabs and the
// saved channel lines. Two keys are equal when they are the same kind with
// equal values; private names compare byte for byte (case matters).
struct ChatChannel {
  // A public channel by number.
  struct Public {
    std::uint16_t number = 0;
    friend auto operator<=>(const Public&, const Public&) = default;
  };
  // A private channel by name.
  struct Private {
    std::string name;
    friend auto operator<=>(const Private&, const Private&) = default;
  };
  // A club (group) channel by club id.
  struct Club {
    std::uint32_t club_id = 0;
    friend auto operator<=>(const Club&, const Club&) = default;
  };

  // The kinds in tag order.
  std::variant<Public, Private, Club> value;

  ChatChannel(Public channel) : value(channel) {}
  ChatChannel(Private channel) : value(std::move(channel)) {}
  ChatChannel(Club channel) : value(channel) {}

  friend bool operator==(const ChatChannel&, const ChatChannel&) = default;
};

}  // namespace chat
