#pragma once

#include <concepts>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "chat/chat_user.hpp"

namespace app::desktop {

// What one transcript line says.
struct TranscriptBody {
  // A line of the window's own, e.g. "Joined General.".
  struct Notice {
    std::string text;
    friend bool operator==(const Notice&, const Notice&) = default;
  };
  // A member came or went; shown only while join and leave lines are on.
  struct Membership {
    std::string text;
    friend bool operator==(const Membership&, const Membership&) = default;
  };
  // A chat message with the whole record of its author.
  struct Chat {
    std::string text;
    chat::ChatUser author;
    friend bool operator==(const Chat&, const Chat&) = default;
  };
  // Something went wrong; drawn behind a "!".
  struct Error {
    std::string text;
    friend bool operator==(const Error&, const Error&) = default;
  };

  // The kinds in tag order.
  using Value = std::variant<Notice, Membership, Chat, Error>;
  Value value;

  template <class Kind>
    requires std::constructible_from<Value, Kind&&> && (!std::same_as<std::decay_t<Kind>, TranscriptBody>)
  TranscriptBody(Kind&& kind) : value(std::forward<Kind>(kind)) {}

  // The kind's payload, or null.
  template <class Kind>
  const Kind* as() const {
    return std::get_if<Kind>(&value);
  }
  template <class Kind>
  Kind* as() {
    return std::get_if<Kind>(&value);
  }

  friend bool operator==(const TranscriptBody&, const TranscriptBody&) = default;
};

// One transcript line: its local receive time ("h:mm a") and its body.
struct TranscriptEntry {
  std::string time;
  TranscriptBody body;
  friend bool operator==(const TranscriptEntry&, const TranscriptEntry&) = default;
};

}  // namespace app::desktop
