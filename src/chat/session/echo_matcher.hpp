#pragma once

// Our own channel lines and whispers, shown to the user when sent, matched
// against the copies the server sends back so that each is shown once.
// Copies are awaited for ten seconds, at most 32 lines and 32 whispers; the
// oldest go first. Network thread only (inside the chat session).

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "chat/whisper_partner.hpp"
#include "native/model/chat_records.hpp"

namespace chat::session {

// A channel line sent and awaiting the server's copy.
struct PendingLocalEcho {
  std::string text;
  std::chrono::steady_clock::time_point sent;
  std::uint32_t member = 0;  // the local member handle at sending time
  std::uint8_t index = 0;
};

// A whisper sent and awaiting the server's copy.
struct PendingWhisperEcho {
  WhisperPartner peer;
  std::string text;
  std::chrono::steady_clock::time_point sent;
  std::uint32_t presence = 0;  // the presence it was written to
};

class EchoMatcher {
 public:
  static constexpr std::size_t kMaxPendingEchoes = 32;
  static constexpr std::size_t kMaxPendingWhisperEchoes = 32;

  void line_sent(std::uint8_t index, std::uint32_t member, std::string text, std::chrono::steady_clock::time_point now);
  // True when the line is the server's copy of one of ours, which is then
  // forgotten; copies older than ten seconds are forgotten first.
  bool take_line(const native::model::ChatMessage& line, std::chrono::steady_clock::time_point now);
  // A channel left: its lines get no copies any more.
  void forget_channel(std::uint8_t index);

  void whisper_sent(WhisperPartner peer, std::string text, std::uint32_t presence,
                    std::chrono::steady_clock::time_point now);
  // True when a whisper copy, to `peer` as the session places the character
  // it names, is one of ours with the same text, which is then forgotten:
  // the oldest written to the presence the session places that character
  // at, or to the same conversation, or to a name equal to its name (ASCII
  // letters in either case), whole or both without their discriminators;
  // else the oldest of that text at all (the copy may name a character of
  // hers the session cannot tell is hers).
  // Example: a copy to "Ann#123" matches one sent to "ann#123", "ANN" or
  // "Ann#4"; a copy to "Queen" one sent to "Kerrigan#2" with its text.
  bool take_whisper(const WhisperPartner& peer, std::string_view text, std::chrono::steady_clock::time_point now);

  const std::deque<PendingLocalEcho>& lines() const { return lines_; }
  const std::deque<PendingWhisperEcho>& whispers() const { return whispers_; }

 private:
  std::deque<PendingLocalEcho> lines_;
  std::deque<PendingWhisperEcho> whispers_;
};

}  // namespace chat::session
