#pragma once

// Simulated members of the local service's chat server: they come and go
// in the channels they are at home in, talk there, step away and come
// back, go to bed, whisper the user now and then for a reason and answer
// the user's whispers, are available, away, in a game or offline; now and
// then the user is invited to a group or blocks someone. What lasts beyond
// a session (the groups the user joined, the accounts blocked) is kept, so
// that a service started again carries on from it. The rules decide acts
// (who does what) against a clock the caller passes in, so tests step
// through an hour of the world at once; `push_of` turns an act into the
// chat server's records. `flood` fills a channel with lines.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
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
// plus the named members and a crowd of `crowd` more with generated names
// and presence ids, listed in every channel the world gives no members of
// its own (a Simulation gives them to the public channels the program
// offers, the groups and the private channels: see
// Simulation::channel_members), the seven public channels the program
// offers, the presence fields that tell account, profile, character, away
// and in game, the account's friends (some of them members too) with the
// characters they play, the profiles whose portraits they show, everyone's
// character found by its name (and no other), and groups to be invited to
// and to find.
// A whisper's copy names the person whispered; where a Simulation runs,
// they answer for themselves and the responder's whisperer is to be kept
// quiet.
peers::ServerWorld simulated_world(std::size_t crowd = 0);

// Records for the clients in session: to every client, or only to those
// holding `channel`, at the index each holds it at.
struct Push {
  std::optional<peers::ChannelKey> channel;
  peers::ChannelPushBuild build;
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
  // The same for a whisper the user did not ask for, from a friend online
  // or from someone the user whispered or spoke near; zero: none.
  std::chrono::seconds whisper_every{300};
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
// A line is not said again in a channel within this many of its lines, nor
// by the same member within this many of theirs.
inline constexpr std::size_t kChannelMemory = 15;
inline constexpr std::size_t kSpeakerMemory = 8;
// One who says "brb" says "back" this long after, and nothing before.
inline constexpr std::chrono::seconds kBrbSoonest{90};
inline constexpr std::chrono::seconds kBrbLatest{300};
// One who says good night leaves every channel within this long, goes
// offline, and comes back after a sleep of this long.
inline constexpr std::chrono::seconds kBedtimeLatest{30};
inline constexpr std::chrono::minutes kSleepSoonest{20};
inline constexpr std::chrono::minutes kSleepLatest{45};

// One thing someone in the world does.
struct Act {
  enum class Kind : std::uint8_t { Line, Leave, Return, Whisper, Presence, Invitation, Block };
  Kind kind = Kind::Line;
  // Who: a resident (see Simulation::name_of), or an index into outcasts()
  // for a block.
  std::size_t who = 0;
  peers::ChannelKey channel;  // of a line, leave or return
  std::string text;           // a line or a whisper
  bool unprompted = false;    // a whisper that answers none of the user's
  State state{};              // a presence change
  std::uint32_t group = 0;    // an invitation
};

class Simulation {
 public:
  // Takes the groups it may invite to from `world`: the known ones that are
  // neither the user's already nor among the groups `kept`. Carries on from
  // what an earlier run kept. The world's members beyond the named ones are
  // the crowd, listed in every channel.
  Simulation(std::uint64_t seed, const peers::ServerWorld& world, Pacing pacing = {}, Kept kept = {});

  // Who a channel lists when a client joins it, for the world's
  // `channel_members`: those of its members who are in it now, and the
  // crowd. Each public channel the program offers has members of its own;
  // a group or a private channel a few, chosen by its id or name; a public
  // channel the program does not offer has none of its own. Safe to call
  // from any thread while the simulation runs on another.
  peers::ChannelMembers channel_members() const;

  // A client has signed in at `now`: no invitation is open or answered
  // this session, and the next invitation, block and unprompted whisper
  // come in due time.
  void session_started(Clock::time_point now);
  // What the client asked at `now`: an answered invitation is never offered
  // again this session, and an accepted group is the user's for good; a
  // whisper is answered now and then, later, by whom it reached while they
  // are online, who asks who wrote only if they have not whispered with the
  // user before; a channel joined has its members act there too; a line of
  // the user's makes those talking in that channel people the user met.
  void observe(const peers::ClientRequest& request, Clock::time_point now);
  // The acts whose time has come by `now`: an invitation, a block, answers
  // to whispers, an unprompted whisper, and what members said they would
  // do (come back from "brb", leave for bed, wake up).
  std::vector<Act> due(Clock::time_point now);
  // The next act of a random member at `now`: a line, a leave or return,
  // or a change of presence.
  Act next_action(Clock::time_point now);
  // One channel line in one of the world's channels.
  Act next_line(Clock::time_point now);
  // A whisper the user did not ask for, as the paced ones come; none when
  // nobody with a reason is about.
  std::optional<Act> next_whisper(Clock::time_point now) { return unprompted_whisper(now); }

  // The act as the records the chat server sends.
  Push push_of(const Act& act) const;

  // What the world keeps beyond this session (see Kept).
  const Kept& kept() const { return kept_; }
  // A resident's name: people()[who], or a member of the crowd beyond them.
  std::string name_of(std::size_t who) const;
  // The resident with that presence id; none for an id the world does not
  // know.
  std::optional<std::size_t> resident_of_presence(std::uint32_t presence) const;
  // A resident's presence now.
  State state_of(std::size_t who) const { return states_[who]; }

  // The account's friends list, as the service sends it to a client that
  // has signed in.
  static peers::PushBuild friends_list();
  // Where everyone stands now, sent when a client signs in: every person
  // and the crowd, each with account and state, and those with a profile
  // with it.
  peers::PushBuild presences() const;
  // The accounts blocked so far, sent when a client signs in; none while
  // nobody is blocked.
  std::optional<peers::PushBuild> blocks() const;

  // `count` channel lines of distinct text, in turn in the channels of
  // slots 0 to `channels` - 1, from the named members and a crowd of
  // `crowd`, who are listed in every channel (one process floods one
  // world).
  static peers::PushBuild flood(std::uint64_t first, std::size_t count, std::size_t channels, std::size_t crowd);

  struct Listings;

 private:
  // One of the world's channels: who is at home there, who is in it now,
  // and what was said there lately.
  struct Room {
    peers::ChannelKey key;
    std::string name;
    std::span<const std::string_view> own_lines;
    std::vector<std::size_t> members;  // residents at home here
    std::set<std::size_t> present;
    std::optional<std::size_t> speaker;    // of the last line
    int run = 0;                           // lines running from that speaker
    std::vector<std::string_view> recent;  // the last lines' patterns, newest last
    // Who spoke here lately, and when: whom the user meets by speaking here.
    std::vector<std::pair<std::size_t, Clock::time_point>> heard;
  };
  // What a resident is doing besides their presence.
  enum class Doing : std::uint8_t { About, Stepped, Asleep };
  // An act promised for later.
  struct Plan {
    enum class Kind : std::uint8_t { Answer, Away, Back, Bedtime, Wake } kind;
    Clock::time_point at;
    std::size_t who = 0;
    std::optional<peers::ChannelKey> channel;
    std::string_view line;  // an answer's words
  };
  // Whom the user met, and where.
  struct Met {
    Clock::time_point when;
    std::optional<std::string> channel;  // none: the user whispered them
  };

  Room* room(const peers::ChannelKey& key);
  Room& add_room(const peers::ChannelKey& key);
  void publish(const Room& room) const;
  // A resident says good night, and is out of every channel listed from
  // then on; or wakes up.
  void go_to_bed(std::size_t who);
  void wake(std::size_t who);
  // A resident leaves the room, or comes back.
  Act leave(Room& room, std::size_t who);
  Act come_back(Room& room, std::size_t who);
  // Someone in or at home in the room comes or goes.
  Act come_or_go(Room& room);
  // A line in the room from someone in it who may talk; when nobody may,
  // one comes or goes.
  Act talk(Room& room, Clock::time_point now);
  // A line of the pool that the room has not heard lately, nor the speaker
  // said (one naming another member only when someone else is in the
  // room); none when every one was.
  std::optional<std::string_view> fresh_line(const Room& room, std::size_t speaker,
                                             std::span<const std::string_view> pool);
  // A line for the speaker that the room has not heard lately, nor the
  // speaker said; `pattern` is the pool's line it was made from.
  std::string line_for(Room& room, std::size_t speaker, std::string_view& pattern);
  // The speaker says `text` (made from `pattern`) in the room.
  Act say(Room& room, std::size_t speaker, std::string text, std::string_view pattern, Clock::time_point now);
  Act presence(std::size_t who, State state);
  std::optional<Act> unprompted_whisper(Clock::time_point now);
  std::optional<Act> block();
  std::optional<Act> invitation();
  void acts_of(const Plan& plan, Clock::time_point now, std::vector<Act>& acts);
  bool awake(std::size_t who) const { return doing_[who] == Doing::About; }
  std::size_t residents() const { return states_.size(); }
  std::uint32_t pick(std::uint32_t bound) {
    return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random_);
  }
  // A time from `soonest` to `latest` after `now`.
  Clock::time_point after(Clock::time_point now, Clock::duration soonest, Clock::duration latest);
  // The next of a pool of lines, in an order of its own, none again before
  // all have been said.
  std::string_view next_of(std::span<const std::string_view> pool);

  std::mt19937_64 random_;
  Pacing pacing_;
  std::size_t crowd_ = 0;
  std::shared_ptr<Listings> listings_;
  // Groups that may be offered: known to the world and not the user's.
  std::vector<std::uint32_t> groups_;
  std::map<std::uint32_t, std::string> club_names_;
  // This session's: the group offered and not yet answered (one at a time:
  // a client shows a card for each), the groups answered and when the next
  // invitation, block and unprompted whisper are due.
  std::optional<std::uint32_t> open_invitation_;
  std::set<std::uint32_t> answered_;
  Clock::time_point next_invitation_{};
  Clock::time_point next_block_{};
  Clock::time_point next_whisper_{};
  std::optional<std::size_t> last_whisperer_;
  Kept kept_;
  std::vector<Plan> plans_;
  std::map<std::size_t, Met> met_;
  // Those who have whispered the user or read a whisper of theirs, this
  // run: they know who writes, and do not ask.
  std::set<std::size_t> conversing_;
  // Each resident's presence now, and what they are doing.
  std::vector<State> states_;
  std::vector<Doing> doing_;
  std::vector<Room> rooms_;
  // Each resident's last lines' patterns, newest last.
  std::vector<std::vector<std::string_view>> said_;
  // Where each pool of lines is in its own order.
  std::map<const std::string_view*, std::pair<std::vector<std::size_t>, std::size_t>> pools_;
};

}  // namespace local_service
