#pragma once

// Simulated members of the local service's chat server: they join and leave
// the client's channels, talk there, whisper the user and answer the user's
// whispers, are available, away, in a game or offline; now and then the
// user is invited to a group or blocks someone. What lasts beyond a session
// (the groups the user joined, the accounts blocked) is kept, so that a
// service started again carries on from it. The rules decide acts
// (who does what) against a clock the caller passes in, so tests step
// through minutes of the world at once; `push_of` turns an act into the
// chat server's records. `flood` fills a channel with lines.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "live_chat_server.hpp"
#include "people.hpp"

namespace local_service {

// How many channels the client can hold at once: the chat protocol's channel
// index has room for seven.
inline constexpr std::size_t kChannelSlots = 7;

// The world the local service's chat server answers from: the defaults,
// plus named members (and `extra_members` more with generated names and
// presence ids) listed in every channel, the seven public channels the
// program offers, the presence fields that tell account, profile,
// character, away and in game, the account's friends (some of them members
// too) with the characters they play, the profiles whose portraits they
// show, everyone's character found by its name (and no other), and groups
// to be invited to and to find.
// A whisper's copy names the person whispered; where a Simulation runs,
// they answer for themselves and the responder's whisperer is to be kept
// quiet.
peers::ServerWorld simulated_world(std::size_t extra_members = 0);

// Records for the clients in session: to every client, or only to those
// holding the channel of `slot`.
struct Push {
  std::optional<std::uint8_t> slot;
  peers::PushBuild build;
};

using Clock = std::chrono::steady_clock;

// How often the world's rarer events come.
struct Pacing {
  // The mean time between two group invitations (each comes after a half to
  // one and a half of it); zero: none.
  std::chrono::seconds invitation_every{180};
  // The same for the user blocking one more account, until every outcast is
  // blocked; zero: none.
  std::chrono::seconds block_every{600};
  // How often a whispered person who is online answers, and how long they
  // take to.
  double answer_chance = 0.6;
  std::chrono::milliseconds answer_soonest{3000};
  std::chrono::milliseconds answer_latest{12000};
};

// What the world keeps across sessions and across runs of the service: the
// groups whose invitations the user accepted (the user's from then on), the
// group of the latest invitation not answered yet (its card may still be on
// the user's screen after a new session or run, so it is not offered again
// until another invitation takes its place), and how many outcasts the
// user has blocked.
struct Kept {
  std::vector<std::uint32_t> groups;
  std::optional<std::uint32_t> left_open;
  std::size_t blocked = 0;
  friend bool operator==(const Kept&, const Kept&) = default;
};

// At most this many lines running from one member in one channel.
inline constexpr int kMostLinesRunning = 3;
// The line after which a member says nothing until back in a channel.
inline constexpr std::string_view kGoodNight = "ok, going to bed, gn all";

// One thing someone in the world does.
struct Act {
  enum class Kind : std::uint8_t { Line, Leave, Return, Whisper, Presence, Invitation, Block };
  Kind kind = Kind::Line;
  // Who: an index into people(), or into outcasts() for a block.
  std::size_t who = 0;
  std::uint8_t slot = 0;    // the channel of a line, leave or return
  std::string text;         // a line or a whisper
  State state{};            // a presence change
  std::uint32_t group = 0;  // an invitation
};

class Simulation {
 public:
  // Takes the groups it may invite to from `world`: the known ones that are
  // neither the user's already nor among the groups `kept`. Carries on from
  // what an earlier run kept.
  Simulation(std::uint64_t seed, const peers::ServerWorld& world, Pacing pacing = {}, Kept kept = {});

  // A client has signed in at `now`: every member is in every channel
  // again, awake, no invitation is open or answered this session, and the
  // next invitation and block come in due time.
  void session_started(Clock::time_point now);
  // What the client asked at `now`: an answered invitation is never offered
  // again this session, and an accepted group is the user's for good; a
  // whisper is answered now and then, later, by whom it reached while they
  // are online.
  void observe(const peers::ClientRequest& request, Clock::time_point now);
  // The acts whose time has come by `now`: an invitation, a block, answers
  // to whispers.
  std::vector<Act> due(Clock::time_point now);
  // The next act of a random member: a line, a leave or return, a whisper
  // or a change of presence.
  Act next_action();
  // One channel line from a named member in one of the channels.
  Act next_line();

  // The act as the records the chat server sends.
  Push push_of(const Act& act) const;

  // What the world keeps beyond this session (see Kept).
  const Kept& kept() const { return kept_; }

  // The account's friends list, as the service sends it to a client that
  // has signed in.
  static peers::PushBuild friends_list();
  // Where everyone stands now, sent when a client signs in: the named
  // members and the friends with a presence, each with account, profile
  // and state.
  peers::PushBuild presences() const;
  // The accounts blocked so far, sent when a client signs in; none while
  // nobody is blocked.
  std::optional<peers::PushBuild> blocks() const;

  // `count` channel lines of distinct text, in turn in the channels of
  // slots 0 to `channels` - 1, from every member of a world made with
  // `extra_members` (one process floods one world).
  static peers::PushBuild flood(std::uint64_t first, std::size_t count, std::size_t channels,
                                std::size_t extra_members);

 private:
  // Member `index` leaves the channel of `slot`, or comes back.
  Act toggle(std::uint8_t slot, std::size_t index);
  // A line in the channel of `slot` from member `index` or, when it has
  // left, is asleep or has just said three lines there, from the next one
  // who may; never the line said just before there, nor the speaker's own
  // last one.
  Act talk(std::uint8_t slot, std::size_t index);
  std::optional<Act> block();
  std::optional<Act> invitation();
  std::uint32_t pick(std::uint32_t bound) {
    return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random_);
  }
  // A time from `soonest` to `latest` after `now`.
  Clock::time_point after(Clock::time_point now, Clock::duration soonest, Clock::duration latest);

  std::mt19937_64 random_;
  Pacing pacing_;
  // Groups that may be offered: known to the world and not the user's.
  std::vector<std::uint32_t> groups_;
  // This session's: the group offered and not yet answered (one at a time:
  // a client shows a card for each), the groups answered and when the next
  // invitation is due.
  std::optional<std::uint32_t> open_invitation_;
  std::set<std::uint32_t> answered_;
  Clock::time_point next_invitation_{};
  Clock::time_point next_block_{};
  Kept kept_;
  // Answers to whispers, with when each is due.
  std::vector<std::pair<Clock::time_point, Act>> answers_;
  // Each person's presence now.
  std::vector<State> states_;
  // Whether each named member is in each channel.
  std::array<std::vector<bool>, kChannelSlots> present_;
  // Per channel: who spoke last, how many lines running, and the last line.
  struct Talk {
    std::optional<std::size_t> speaker;
    int run = 0;
    std::string_view line;
  };
  std::array<Talk, kChannelSlots> talk_;
  // Each named member's last line anywhere, and whether they went to bed.
  std::vector<std::string_view> last_said_;
  std::vector<bool> asleep_;
};

}  // namespace local_service
