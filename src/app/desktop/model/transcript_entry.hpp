#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "chat/chat_channel.hpp"
#include "chat/chat_user.hpp"

namespace app::desktop {

// The join a notice tells of: the channel asked for, and whether the server
// has answered ("Joined {}.") or not yet ("Joining {}…"). The window finds
// such a notice by its join, a group's by the group's channel, and never by
// its words.
struct JoinSubject {
  chat::ChatChannel channel;
  bool answered = false;
  friend bool operator==(const JoinSubject&, const JoinSubject&) = default;
};

// What one transcript line says.
struct TranscriptBody {
  // A line of the window's own about the tab, drawn plain: "Welcome to
  // Valtrice.", "Joining {}…", "Joined {}.". A session's notice
  // (connection::ClientEvent::Notice) is a failed command's error and shows
  // as an Error line.
  struct Notice {
    std::string text;
    // The join it tells of; none for the other notices ("Welcome to
    // Valtrice."). A join's notice is made by join_notice().
    std::optional<JoinSubject> join = std::nullopt;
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
  // Something went wrong, drawn behind a "!": the connection lost or failed,
  // a command that failed without ending the session (a session's notice), a
  // whisper or a join that failed, settings that cannot be saved.
  struct Error {
    std::string text;
    friend bool operator==(const Error&, const Error&) = default;
  };

  // The kinds in tag order.
  using Value = std::variant<Notice, Membership, Chat, Error>;
  Value value;

  // The kinds by name, in the same order, for a switch the compiler checks
  // for a kind left out.
  enum class Kind : std::uint8_t { Notice, Membership, Chat, Error };
  Kind kind() const { return Kind(value.index()); }

  template <class Body>
    requires std::constructible_from<Value, Body&&> && (!std::same_as<std::decay_t<Body>, TranscriptBody>)
  TranscriptBody(Body&& body) : value(std::forward<Body>(body)) {}

  // The kind's payload, or null.
  template <class Body>
  const Body* as() const {
    return std::get_if<Body>(&value);
  }
  template <class Body>
  Body* as() {
    return std::get_if<Body>(&value);
  }

  friend bool operator==(const TranscriptBody&, const TranscriptBody&) = default;
};

// Each name of TranscriptBody::Kind is the tag of its kind.
template <TranscriptBody::Kind kind>
using TranscriptKindBody = std::variant_alternative_t<std::size_t(kind), TranscriptBody::Value>;
static_assert(std::variant_size_v<TranscriptBody::Value> == 4);
static_assert(std::is_same_v<TranscriptKindBody<TranscriptBody::Kind::Notice>, TranscriptBody::Notice>);
static_assert(std::is_same_v<TranscriptKindBody<TranscriptBody::Kind::Membership>, TranscriptBody::Membership>);
static_assert(std::is_same_v<TranscriptKindBody<TranscriptBody::Kind::Chat>, TranscriptBody::Chat>);
static_assert(std::is_same_v<TranscriptKindBody<TranscriptBody::Kind::Error>, TranscriptBody::Error>);

// One transcript line: its local receive time ("h:mm a") and its body.
struct TranscriptEntry {
  std::string time;
  TranscriptBody body;
  friend bool operator==(const TranscriptEntry&, const TranscriptEntry&) = default;
};

}  // namespace app::desktop
