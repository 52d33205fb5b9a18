#include "chat/session/echo_matcher.hpp"

#include <algorithm>
#include <utility>

#include "chat/session/whisper_names.hpp"

namespace chat::session {

namespace {

constexpr auto kEchoLifetime = std::chrono::seconds(10);

// Drops what waited longer than the lifetime; a clock that went back keeps
// everything.
template <class Pending>
void expire(std::deque<Pending>& pending, std::chrono::steady_clock::time_point now) {
  while (!pending.empty()) {
    const auto sent = pending.front().sent;
    if (now < sent || now - sent <= kEchoLifetime) break;
    pending.pop_front();
  }
}

}  // namespace

void EchoMatcher::line_sent(std::uint8_t index, std::uint32_t member, std::string text,
                            std::chrono::steady_clock::time_point now) {
  lines_.push_back(PendingLocalEcho{std::move(text), now, member, index});
  while (lines_.size() > kMaxPendingEchoes) lines_.pop_front();
}

bool EchoMatcher::take_line(const native::model::ChatMessage& line, std::chrono::steady_clock::time_point now) {
  expire(lines_, now);
  const auto match = std::find_if(lines_.begin(), lines_.end(), [&](const PendingLocalEcho& echo) {
    return echo.index == line.channel_index && echo.member == line.member_handle && echo.text == line.body;
  });
  if (match == lines_.end()) return false;
  lines_.erase(match);
  return true;
}

void EchoMatcher::forget_channel(std::uint8_t index) {
  std::erase_if(lines_, [&](const PendingLocalEcho& echo) { return echo.index == index; });
}

void EchoMatcher::whisper_sent(WhisperPartner peer, std::string text, std::uint32_t presence,
                               std::chrono::steady_clock::time_point now) {
  whispers_.push_back(PendingWhisperEcho{std::move(peer), std::move(text), now, presence});
  while (whispers_.size() > kMaxPendingWhisperEchoes) whispers_.pop_front();
}

bool EchoMatcher::take_whisper(const WhisperPartner& peer, std::string_view text,
                               std::chrono::steady_clock::time_point now) {
  expire(whispers_, now);
  const auto same_text = [&](const PendingWhisperEcho& pending) { return pending.text == text; };
  auto match = std::find_if(whispers_.begin(), whispers_.end(), [&](const PendingWhisperEcho& pending) {
    // The copy names the character the server delivered to. A friend's
    // conversation is found by her name only when the session knows that
    // character as hers; it does not for a friend known by character, nor
    // for an account whose toon page has not come or named another of her
    // characters last. Then the copy names her by the character's name,
    // which may carry another number than the conversation the whisper
    // went from (her battle tag), or none: the text within ten seconds
    // tells it. Matching a copy only hides a line already shown; it
    // decides nothing about who is who.
    const std::string& sent_to = pending.peer.name;
    return same_text(pending) &&
           (peer.presence_id == pending.presence || pending.peer.key == peer.key ||
            equal_ignoring_ascii_case(sent_to, peer.name) ||
            equal_ignoring_ascii_case(split_discriminator(sent_to), split_discriminator(peer.name)));
  });
  if (match == whispers_.end()) match = std::find_if(whispers_.begin(), whispers_.end(), same_text);
  if (match == whispers_.end()) return false;
  whispers_.erase(match);
  return true;
}

}  // namespace chat::session
