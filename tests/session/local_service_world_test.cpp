// The local service's simulated world by its rules, on a clock the test
// moves: minutes of invitations, whispers and blocks pass in an instant.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "residents.hpp"
#include "simulation.hpp"

namespace {

using namespace std::chrono_literals;
using local_service::Act;
using local_service::Clock;
using local_service::Simulation;

peers::ClientRequest whisper_to(std::uint32_t presence, std::string text) {
  peers::ClientRequest request;
  request.name = "whisper";
  request.whisper = peers::WhisperRequest{0, presence, {}, {}, std::move(text)};
  return request;
}

peers::ClientRequest answer(std::uint32_t group, bool accept) {
  peers::ClientRequest request;
  request.name = "invite-answer";
  request.invite_answer = peers::InviteAnswerRequest{static_cast<std::uint8_t>(accept ? 1 : 2), 0x5332, group};
  return request;
}

std::vector<Act> whispers(std::vector<Act> acts) {
  std::erase_if(acts, [](const Act& act) { return act.kind != Act::Kind::Whisper; });
  return acts;
}

std::size_t person_named(std::string_view name) {
  const auto all = local_service::people();
  return static_cast<std::size_t>(std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.name == name; }) -
                                  all.begin());
}

// The invitations of a session stepped a second at a time for `span`,
// answering each (accepting every other one) `answer_after` later, or never
// when that is zero.
struct Invited {
  Clock::time_point at;
  std::uint32_t group;
};
std::vector<Invited> invitations(Simulation& world, Clock::time_point start, Clock::duration span,
                                 Clock::duration answer_after) {
  std::vector<Invited> seen;
  std::map<Clock::time_point, std::uint32_t> answers;
  for (auto now = start; now < start + span; now += 1s) {
    for (const Act& act : world.due(now)) {
      if (act.kind != Act::Kind::Invitation) continue;
      seen.push_back({now, act.group});
      if (answer_after > 0s) answers[now + answer_after] = act.group;
    }
    if (const auto due = answers.find(now); due != answers.end()) {
      world.observe(answer(due->second, seen.size() % 2 == 1), now);
      answers.erase(due);
    }
  }
  return seen;
}

TEST(LocalServiceWorld, InvitationsComeMinutesApartAndNeverForAnAnsweredOrOwnGroup) {
  const peers::ServerWorld world = local_service::simulated_world();
  Simulation simulation(7, world);
  const auto start = Clock::now();
  simulation.session_started(start);

  const auto seen = invitations(simulation, start, 60min, 20s);
  ASSERT_GE(seen.size(), 4u) << "now and then, over an hour";
  EXPECT_GE(seen.front().at - start, 90s);
  std::set<std::uint32_t> groups;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (i > 0) {
      EXPECT_GE(seen[i].at - seen[i - 1].at, 90s) << i;
    }
    EXPECT_TRUE(groups.insert(seen[i].group).second) << "group " << seen[i].group << " offered again";
  }
  for (const auto& own : world.toon_clubs) EXPECT_FALSE(groups.contains(own.summary.club_id));
  // Every group but the user's own two was offered once, then none.
  EXPECT_EQ(groups.size(), world.known_clubs.size() - world.toon_clubs.size());

  // A new session may offer a declined group again, never an accepted one
  // (every other one was); an invitation left unanswered is the only one
  // until it is answered.
  std::set<std::uint32_t> accepted;
  for (std::size_t i = 0; i < seen.size(); i += 2) accepted.insert(seen[i].group);
  const auto& kept = simulation.kept().groups;
  EXPECT_EQ(std::set<std::uint32_t>(kept.begin(), kept.end()), accepted) << "the user's groups, kept";
  const auto later = start + 2h;
  simulation.session_started(later);
  const auto unanswered = invitations(simulation, later, 60min, 0s);
  ASSERT_EQ(unanswered.size(), 1u);
  EXPECT_FALSE(accepted.contains(unanswered[0].group));
  simulation.observe(answer(unanswered[0].group, false), later + 60min);
  const auto next = invitations(simulation, later + 60min, 10min, 0s);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_NE(next[0].group, unanswered[0].group);
  EXPECT_FALSE(accepted.contains(next[0].group));

  // Without a pace there are none.
  local_service::Pacing never;
  never.invitation_every = 0s;
  Simulation quiet(7, world, never);
  quiet.session_started(start);
  EXPECT_TRUE(invitations(quiet, start, 60min, 20s).empty());
}

TEST(LocalServiceWorld, AWhisperedPersonAnswersAsThemselvesNowAndThenAndOnlyOnline) {
  const peers::ServerWorld world = local_service::simulated_world();
  const auto start = Clock::now();
  const std::size_t artanis = person_named("Artanis");
  const auto& own_words = local_service::people()[artanis].answers;

  // Forty whispers to Artanis, each a minute apart.
  Simulation simulation(11, world);
  simulation.session_started(start);
  int answered = 0;
  for (int i = 0; i < 40; ++i) {
    const auto sent = start + std::chrono::minutes(i);
    simulation.observe(whisper_to(local_service::people()[artanis].presence, "glhf tonight?"), sent);
    for (const Act& act : whispers(simulation.due(sent + 2s))) EXPECT_TRUE(act.unprompted) << "nobody answers at once";
    for (const Act& act : whispers(simulation.due(sent + 13s))) {
      if (act.unprompted) continue;
      ++answered;
      EXPECT_EQ(act.who, artanis);
      EXPECT_NE(std::find(own_words.begin(), own_words.end(), act.text), own_words.end()) << act.text;
    }
  }
  EXPECT_GT(answered, 10);
  EXPECT_LT(answered, 40) << "not every time";

  // Someone offline does not answer, nor does anyone for a presence the
  // world does not know. A friend in no channel goes offline now and then.
  local_service::Pacing always;
  always.answer_chance = 1;
  Simulation sure(3, world, always);
  sure.session_started(start);
  std::optional<Act> gone;
  for (int i = 0; i < 100000 && !gone; ++i) {
    Act act = sure.next_action(start);
    const auto& person =
        act.who < local_service::people().size() ? local_service::people()[act.who] : local_service::people().front();
    if (act.kind == Act::Kind::Presence && act.state == local_service::State::Offline) {
      EXPECT_FALSE(local_service::in_channels(person)) << "only a friend in no channel goes offline by chance";
      gone = act;
    }
  }
  ASSERT_TRUE(gone);
  const auto& offline = local_service::people()[gone->who];
  sure.observe(whisper_to(offline.presence, "are you there?"), start);
  sure.observe(whisper_to(999999, "anyone?"), start);
  sure.observe(whisper_to(local_service::people()[artanis].presence, "and you?"), start);
  const auto answers = whispers(sure.due(start + 1min));
  std::vector<std::size_t> answered_by;
  for (const Act& act : answers)
    if (!act.unprompted) answered_by.push_back(act.who);
  EXPECT_EQ(answered_by, std::vector<std::size_t>{artanis});
}

// The service stops and starts again in the same folder, with what the
// world kept: the groups the user accepted are never offered, nor is the
// one whose card was left on the screen, until another takes its place.
TEST(LocalServiceWorld, AcceptedGroupsAndTheOneLeftOpenAreNotOfferedAfterARestart) {
  const peers::ServerWorld world = local_service::simulated_world();
  const auto start = Clock::now();
  Simulation first(3, world);
  first.session_started(start);
  const auto seen = invitations(first, start, 40min, 20s);
  ASSERT_GE(seen.size(), 3u);
  // The next session offers a group, and it is not answered.
  first.session_started(start + 40min);
  const auto left = invitations(first, start + 40min, 30min, 0s);
  ASSERT_EQ(left.size(), 1u) << "one offered, not answered";
  const local_service::Kept kept = first.kept();
  EXPECT_EQ(kept.left_open, left[0].group);
  ASSERT_FALSE(kept.groups.empty());

  for (const std::uint64_t seed : {1, 2, 3, 4, 5, 6, 7, 8}) {
    Simulation again(seed, world, {}, kept);
    again.session_started(start);
    const auto offered = invitations(again, start, 10min, 0s);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_NE(offered[0].group, left[0].group) << "the card still on the screen";
    for (const std::uint32_t group : kept.groups) EXPECT_NE(offered[0].group, group) << "the user's group";
    // A new session of the same run keeps it back too.
    again.session_started(start + 1h);
    const auto next = invitations(again, start + 1h, 10min, 0s);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_NE(next[0].group, offered[0].group);
  }
}

// Blocks come minutes apart, one account at a time, until the list is full;
// a service started again with what the world kept goes on from there.
TEST(LocalServiceWorld, BlockedAccountsComeMinutesApartAndAreNoneOfTheMembers) {
  const peers::ServerWorld world = local_service::simulated_world(24);
  Simulation simulation(5, world);
  const auto start = Clock::now();
  simulation.session_started(start);
  std::set<std::string> blocked;
  std::set<std::string> speakers;
  std::vector<Clock::time_point> when;
  for (auto now = start; now < start + 3h; now += 1s) {
    for (const Act& act : simulation.due(now)) {
      if (act.kind != Act::Kind::Block) continue;
      EXPECT_TRUE(blocked.insert(local_service::outcasts()[act.who].name).second) << "blocked twice";
      when.push_back(now);
    }
    for (int i = 0; i < 3; ++i) {
      const Act act = simulation.next_action(now);
      EXPECT_NE(act.kind, Act::Kind::Block) << "blocks keep to their pace";
      if (act.kind == Act::Kind::Line || act.kind == Act::Kind::Whisper) {
        speakers.insert(simulation.name_of(act.who));
      }
    }
  }
  EXPECT_EQ(blocked.size(), local_service::outcasts().size()) << "the list fills, once";
  ASSERT_FALSE(when.empty());
  EXPECT_GE(when.front() - start, 5min) << "not at once";
  for (std::size_t i = 1; i < when.size(); ++i) EXPECT_GE(when[i] - when[i - 1], 5min) << i;
  EXPECT_EQ(simulation.kept().blocked, local_service::outcasts().size());

  // Restarted after two blocks: the third comes next, and the two are on
  // the list sent at sign-in.
  Simulation again(6, world, {}, local_service::Kept{.blocked = 2});
  again.session_started(start);
  ASSERT_TRUE(again.blocks());
  std::optional<Act> next;
  for (auto now = start; now < start + 1h && !next; now += 1s) {
    for (const Act& act : again.due(now)) {
      if (act.kind == Act::Kind::Block) next = act;
    }
  }
  ASSERT_TRUE(next);
  EXPECT_EQ(next->who, 2u);
  EXPECT_FALSE(speakers.empty());
  for (const std::string& name : blocked) {
    EXPECT_FALSE(speakers.contains(name)) << name;
    EXPECT_FALSE(world.presence_toons.end() !=
                 std::find_if(world.presence_toons.begin(), world.presence_toons.end(),
                              [&](const auto& entry) { return entry.second.name == name; }))
        << name << " has a presence";
    for (const auto& member : world.members)
      for (const auto& status : member.statuses)
        if (status.name) {
          EXPECT_NE(status.name->name, name) << "listed in the channels";
        }
  }
}

// ---- An hour of the world, and its rules as a table ----

using peers::ChannelKey;

ChannelKey general() { return ChannelKey::public_channel(1033); }

peers::ClientRequest join(ChannelKey key) {
  peers::ClientRequest request;
  request.name = "join";
  peers::JoinRequest asked;
  switch (key.kind) {
    case ChannelKey::Kind::Public: asked.kind = peers::JoinRequest::Kind::Public; break;
    case ChannelKey::Kind::Club: asked.kind = peers::JoinRequest::Kind::Club; break;
    case ChannelKey::Kind::Private: asked.kind = peers::JoinRequest::Kind::Private; break;
  }
  asked.number = key.number;
  asked.club_id = key.club_id;
  asked.name = key.name;
  request.join = asked;
  return request;
}

peers::ClientRequest line_in(ChannelKey key, std::string text) {
  peers::ClientRequest request;
  request.name = "message";
  request.message = peers::MessageRequest{std::move(text), 0};
  request.channel = std::move(key);
  return request;
}

bool among(std::span<const std::string_view> pool, std::string_view text) {
  return std::find(pool.begin(), pool.end(), text) != pool.end();
}

// The channels an hour looks at: the seven public ones, one of the user's
// groups and a private channel the user names.
std::vector<ChannelKey> watched() {
  std::vector<ChannelKey> keys;
  for (const auto& channel : local_service::public_channels())
    keys.push_back(ChannelKey::public_channel(channel.number));
  keys.push_back(ChannelKey::club(9));
  keys.push_back(ChannelKey::private_channel("Quiet Room"));
  return keys;
}

// An hour at the run command's pace (three acts a second), stepped a second
// at a time, with the user in General, a group and a private channel: a
// line in General at minute 10, a whisper to Karax at minute 20. Kept:
// every act with its time, and as each minute begins what the watched
// channels list and the presence of whom they list.
struct Hour {
  Clock::time_point start;
  std::vector<std::pair<Clock::time_point, Act>> acts;
  struct Listed {
    std::uint32_t presence;
    std::optional<std::size_t> resident;
    std::optional<local_service::State> state;
  };
  std::vector<std::pair<Clock::time_point, std::map<ChannelKey, std::vector<Listed>>>> minutes;
  // Those who spoke in General in the five minutes before the user did.
  std::set<std::size_t> near_the_user;
  Clock::time_point spoke_at;
  Clock::time_point whispered_at;
  std::size_t whispered;
  std::size_t crowd = 0;

  std::vector<std::pair<Clock::time_point, Act>> of_kind(Act::Kind kind) const {
    std::vector<std::pair<Clock::time_point, Act>> some;
    for (const auto& entry : acts)
      if (entry.second.kind == kind) some.push_back(entry);
    return some;
  }
  std::vector<std::pair<Clock::time_point, Act>> unprompted() const {
    auto some = of_kind(Act::Kind::Whisper);
    std::erase_if(some, [](const auto& entry) { return !entry.second.unprompted; });
    return some;
  }
};

Hour an_hour(std::uint64_t seed, local_service::Pacing pacing = {}, std::size_t crowd = 0) {
  Hour hour;
  hour.crowd = crowd;
  const peers::ServerWorld world = local_service::simulated_world(crowd);
  Simulation simulation(seed, world, pacing);
  const peers::ChannelMembers listing = simulation.channel_members();
  hour.start = Clock::now();
  simulation.session_started(hour.start);
  for (const ChannelKey& key : {general(), ChannelKey::club(9), ChannelKey::private_channel("Quiet Room")})
    simulation.observe(join(key), hour.start);
  hour.whispered = person_named("Karax");
  for (int second = 0; second <= 3600; ++second) {
    const auto now = hour.start + std::chrono::seconds(second);
    // What the channels list as the minute begins, before its acts.
    if (second % 60 == 0) {
      std::map<ChannelKey, std::vector<Hour::Listed>> lists;
      for (const ChannelKey& key : watched()) {
        auto& list = lists[key];
        for (const auto& entry : listing(key).value_or(std::vector<peers::records::MembershipEntry>{})) {
          Hour::Listed listed{entry.presence_id, simulation.resident_of_presence(entry.presence_id), std::nullopt};
          if (listed.resident) listed.state = simulation.state_of(*listed.resident);
          list.push_back(listed);
        }
      }
      hour.minutes.emplace_back(now, std::move(lists));
    }
    if (second == 600) {
      hour.spoke_at = now;
      for (const auto& [when, act] : hour.acts)
        if (act.kind == Act::Kind::Line && act.channel == general() && now - when <= 5min)
          hour.near_the_user.insert(act.who);
      simulation.observe(line_in(general(), "hi all, anyone for a 2v2?"), now);
    }
    if (second == 1200) {
      hour.whispered_at = now;
      simulation.observe(whisper_to(local_service::people()[hour.whispered].presence, "hey, a game later?"), now);
    }
    for (Act& act : simulation.due(now)) hour.acts.emplace_back(now, std::move(act));
    for (int i = 0; i < 3; ++i) hour.acts.emplace_back(now, simulation.next_action(now));
  }
  return hour;
}

using Violations = std::vector<std::string>;

std::string name(std::size_t who) {
  const auto all = local_service::people();
  return who < all.size() ? std::string(all[who].name) : fmt::format("crowd member {}", who - all.size());
}

// Whispers the user did not ask for come every few minutes, none in the
// first two, from a friend online or from someone the user spoke near or
// whispered in the twenty minutes before, never the same words twice.
Violations whispers_have_a_pace_and_a_reason(const Hour& hour) {
  Violations wrong;
  const auto whispers = hour.unprompted();
  if (whispers.size() < 4 || whispers.size() > 24)
    wrong.push_back(fmt::format("{} unprompted whispers in the hour", whispers.size()));
  std::set<std::string> words;
  for (std::size_t i = 0; i < whispers.size(); ++i) {
    const auto& [when, act] = whispers[i];
    const auto since = i == 0 ? when - hour.start : when - whispers[i - 1].first;
    if (since < 150s)
      wrong.push_back(fmt::format("a whisper {} s after {}",
                                  std::chrono::duration_cast<std::chrono::seconds>(since).count(),
                                  i == 0 ? "signing in" : "the last"));
    if (!words.insert(act.text).second) wrong.push_back("said twice: " + act.text);
    const auto& person = local_service::people()[act.who];
    const bool friendly = local_service::is_friend(person);
    const bool spoken_near =
        hour.near_the_user.contains(act.who) && when >= hour.spoke_at && when - hour.spoke_at <= 20min;
    const bool whispered = act.who == hour.whispered && when >= hour.whispered_at && when - hour.whispered_at <= 20min;
    if (!friendly && !spoken_near && !whispered) wrong.push_back(std::string(person.name) + " whispers for no reason");
    if (spoken_near && !friendly && act.text.find("General") == std::string::npos && !whispered)
      wrong.push_back("met in General, but says " + act.text);
  }
  return wrong;
}

// Each channel lists members of its own (the crowd apart): no two the same,
// none empty, every regular at home somewhere.
Violations each_channel_has_its_own_members(const Hour& hour) {
  Violations wrong;
  const auto& first = hour.minutes.front().second;
  std::map<std::set<std::uint32_t>, ChannelKey> seen;
  std::set<std::size_t> listed_anywhere;
  for (const auto& [key, list] : first) {
    std::set<std::uint32_t> own;
    for (const auto& listed : list) {
      if (listed.resident && *listed.resident < local_service::people().size()) own.insert(listed.presence);
      if (listed.resident) listed_anywhere.insert(*listed.resident);
    }
    if (own.empty())
      wrong.push_back(fmt::format("channel {}/{}/{} lists nobody of its own", key.number, key.club_id, key.name));
    if (const auto twin = seen.find(own); twin != seen.end())
      wrong.push_back(fmt::format("channels {} and {} list the same members", key.number, twin->second.number));
    seen.emplace(own, key);
    if (list.size() < own.size() + hour.crowd) wrong.push_back("the crowd is not in every channel");
  }
  for (std::size_t i = 0; i < local_service::people().size(); ++i)
    if (local_service::is_regular(i) && !listed_anywhere.contains(i)) wrong.push_back(name(i) + " is in no channel");
  return wrong;
}

// Whoever a channel lists is someone the world knows, online: never of
// unknown or offline presence.
Violations the_listed_are_online(const Hour& hour) {
  Violations wrong;
  for (const auto& [when, lists] : hour.minutes)
    for (const auto& [key, list] : lists)
      for (const auto& listed : list) {
        if (!listed.state) {
          wrong.push_back(fmt::format("presence {} is unknown", listed.presence));
        } else if (*listed.state == local_service::State::Offline) {
          wrong.push_back(fmt::format("{} is listed offline", name(*listed.resident)));
        }
      }
  return wrong;
}

// A channel lists those who are in it: its first listing, with every leave
// and return since.
Violations listings_follow_comings_and_goings(const Hour& hour) {
  Violations wrong;
  std::map<ChannelKey, std::set<std::uint32_t>> in;
  for (const auto& [key, list] : hour.minutes.front().second)
    for (const auto& listed : list) in[key].insert(listed.presence);
  std::size_t next = 0;
  for (std::size_t minute = 1; minute < hour.minutes.size(); ++minute) {
    const auto& [when, lists] = hour.minutes[minute];
    for (; next < hour.acts.size() && hour.acts[next].first < when; ++next) {
      const Act& act = hour.acts[next].second;
      if (act.kind != Act::Kind::Leave && act.kind != Act::Kind::Return) continue;
      if (!in.contains(act.channel)) continue;
      const auto presence = local_service::people()[act.who].presence;
      if (act.kind == Act::Kind::Leave && in[act.channel].erase(presence) == 0)
        wrong.push_back(name(act.who) + " leaves a channel they are not in");
      if (act.kind == Act::Kind::Return && !in[act.channel].insert(presence).second)
        wrong.push_back(name(act.who) + " comes back to a channel they are in");
    }
    for (const auto& [key, list] : lists) {
      std::set<std::uint32_t> listed;
      for (const auto& one : list) listed.insert(one.presence);
      if (listed != in[key])
        wrong.push_back(fmt::format("minute {}: channel {} lists others than are in it", minute, key.number));
    }
  }
  return wrong;
}

// The regulars live: each changes presence and says a line in the hour.
Violations generated_members_live(const Hour& hour) {
  std::set<std::size_t> moved;
  std::set<std::size_t> spoke;
  for (const auto& [when, act] : hour.acts) {
    if (act.kind == Act::Kind::Presence) moved.insert(act.who);
    if (act.kind == Act::Kind::Line) spoke.insert(act.who);
  }
  Violations wrong;
  for (std::size_t i = 0; i < local_service::people().size(); ++i) {
    if (!local_service::is_regular(i)) continue;
    if (!moved.contains(i)) wrong.push_back(name(i) + " never changes presence");
    if (!spoke.contains(i)) wrong.push_back(name(i) + " never speaks");
  }
  return wrong;
}

// No line again in a channel within ten of its lines, nor from a member
// within six of theirs; nobody more than three lines running; and many
// different lines in General.
Violations lines_do_not_repeat_nearby(const Hour& hour) {
  Violations wrong;
  std::map<ChannelKey, std::vector<const Act*>> by_channel;
  std::map<std::size_t, std::vector<std::string>> by_speaker;
  for (const auto& [when, act] : hour.acts) {
    if (act.kind != Act::Kind::Line) continue;
    by_channel[act.channel].push_back(&act);
    auto& mine = by_speaker[act.who];
    for (std::size_t back = 1; back <= 6 && back <= mine.size(); ++back)
      if (mine[mine.size() - back] == act.text) wrong.push_back(name(act.who) + " says again: " + act.text);
    mine.push_back(act.text);
  }
  std::set<std::string> in_general;
  for (const auto& [key, lines] : by_channel) {
    int run = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const Act& line = *lines[i];
      if (key == general()) in_general.insert(line.text);
      for (std::size_t back = 1; back <= 10 && back <= i; ++back)
        if (lines[i - back]->text == line.text)
          wrong.push_back(fmt::format("\"{}\" again {} lines on in channel {}", line.text, back, key.number));
      run = i > 0 && lines[i - 1]->who == line.who ? run + 1 : 1;
      if (run > local_service::kMostLinesRunning) wrong.push_back(name(line.who) + " says four lines running");
    }
  }
  if (in_general.size() < 80) wrong.push_back(fmt::format("only {} different lines in General", in_general.size()));
  return wrong;
}

// "brb" is followed by nothing from that member until their "back", in the
// same channel a minute and a half to five minutes later; "back" comes only
// after one's own "brb"; away between the two.
Violations brb_and_back_keep_together(const Hour& hour) {
  Violations wrong;
  std::map<std::size_t, std::pair<Clock::time_point, ChannelKey>> stepped;
  int pairs = 0;
  for (const auto& [when, act] : hour.acts) {
    const auto away = stepped.find(act.who);
    if (act.kind == Act::Kind::Presence && away != stepped.end() && act.state != local_service::State::Away &&
        when > away->second.first)
      wrong.push_back(name(act.who) + " is not away between brb and back");
    if (act.kind != Act::Kind::Line) continue;
    if (among(local_service::back_lines(), act.text)) {
      if (away == stepped.end()) {
        wrong.push_back(name(act.who) + " is back without a brb");
        continue;
      }
      const auto gone = when - away->second.first;
      if (gone < local_service::kBrbSoonest || gone > local_service::kBrbLatest || act.channel != away->second.second)
        wrong.push_back(name(act.who) + " is back at another time or place");
      stepped.erase(away);
      ++pairs;
    } else if (away != stepped.end()) {
      wrong.push_back(name(act.who) + " talks after brb: " + act.text);
    } else if (among(local_service::brb_lines(), act.text)) {
      stepped[act.who] = {when, act.channel};
    }
  }
  if (pairs < 3) wrong.push_back(fmt::format("only {} brb and back in the hour", pairs));
  return wrong;
}

// One who says good night leaves every channel within half a minute, goes
// offline, and says nothing until back in a channel twenty to forty-five
// minutes later.
Violations good_night_means_gone(const Hour& hour) {
  Violations wrong;
  struct Bed {
    Clock::time_point said;
    std::set<ChannelKey> left;
    bool offline = false;
  };
  std::map<std::size_t, Bed> in_bed;
  std::map<std::size_t, std::set<ChannelKey>> in_channels;
  for (const auto& [key, list] : hour.minutes.front().second)
    for (const auto& listed : list)
      if (listed.resident) in_channels[*listed.resident].insert(key);
  int nights = 0;
  for (const auto& [when, act] : hour.acts) {
    const auto bed = in_bed.find(act.who);
    if (act.kind == Act::Kind::Leave) in_channels[act.who].erase(act.channel);
    if (act.kind == Act::Kind::Return) in_channels[act.who].insert(act.channel);
    if (bed == in_bed.end()) {
      if (act.kind == Act::Kind::Line && among(local_service::good_night_lines(), act.text)) {
        in_bed[act.who] = {when, {}, false};
        ++nights;
      }
      continue;
    }
    auto& [said, left, offline] = bed->second;
    if (act.kind == Act::Kind::Line) wrong.push_back(name(act.who) + " talks after good night: " + act.text);
    if (act.kind == Act::Kind::Leave) {
      left.insert(act.channel);
      if (when - said > local_service::kBedtimeLatest) wrong.push_back(name(act.who) + " leaves late for bed");
    }
    if (act.kind == Act::Kind::Presence && act.state == local_service::State::Offline) {
      offline = true;
      if (!in_channels[act.who].empty()) wrong.push_back(name(act.who) + " goes offline still in a channel");
    }
    if (act.kind == Act::Kind::Return) {
      const auto slept = when - said;
      if (!offline || slept < local_service::kSleepSoonest || slept > local_service::kSleepLatest + 1min)
        wrong.push_back(name(act.who) + " is back from bed too soon or too late");
      in_bed.erase(bed);
    }
  }
  if (nights < 1) wrong.push_back("nobody goes to bed in the hour");
  return wrong;
}

struct Rule {
  const char* name;
  Violations (*check)(const Hour&);
};

TEST(LocalServiceWorld, AnHourKeepsEveryRule) {
  const Rule rules[] = {
      {"whispers have a pace and a reason", whispers_have_a_pace_and_a_reason},
      {"each channel has its own members", each_channel_has_its_own_members},
      {"the listed are online", the_listed_are_online},
      {"listings follow comings and goings", listings_follow_comings_and_goings},
      {"generated members live", generated_members_live},
      {"lines do not repeat nearby", lines_do_not_repeat_nearby},
      {"brb and back keep together", brb_and_back_keep_together},
      {"good night means gone", good_night_means_gone},
  };
  for (const std::uint64_t seed : {1, 2, 3}) {
    const Hour hour = an_hour(seed, {}, seed == 3 ? 40 : 0);
    for (const Rule& rule : rules) {
      SCOPED_TRACE(fmt::format("{}, seed {}", rule.name, seed));
      const Violations wrong = rule.check(hour);
      EXPECT_TRUE(wrong.empty()) << wrong.size() << " times, first: " << wrong.front();
    }
  }
}

// A public channel the program does not offer has no members of its own:
// it lists the named members and the crowd, as the benchmarks flood it.
TEST(LocalServiceWorld, AChannelTheProgramDoesNotOfferListsEveryoneInTheCrowd) {
  const peers::ServerWorld world = local_service::simulated_world(30);
  Simulation simulation(4, world);
  EXPECT_FALSE(simulation.channel_members()(ChannelKey::public_channel(3)));
  EXPECT_EQ(world.members.size(), local_service::kNamedMembers + 30);
  const auto general_list = simulation.channel_members()(general());
  ASSERT_TRUE(general_list);
  EXPECT_GT(general_list->size(), 30u + local_service::kNamedMembers) << "General has regulars besides";
}

// The user, listed in every channel joined, has a presence too: available.
TEST(LocalServiceWorld, TheUserIsListedAvailable) {
  const peers::ServerWorld world = local_service::simulated_world();
  EXPECT_EQ(world.presence_update.local_presence_id, world.local_presence);
  EXPECT_TRUE(world.presence_update.online);
  const auto general_list = Simulation(5, world).channel_members()(general());
  ASSERT_TRUE(general_list);
  for (const auto& member : *general_list) EXPECT_NE(member.presence_id, world.local_presence) << "listed twice";
}

// Whispers the user did not ask for keep to the pace asked.
TEST(LocalServiceWorld, UnpromptedWhispersKeepThePaceAsked) {
  struct Case {
    std::chrono::seconds every;
    std::size_t fewest;
    std::size_t most;
  };
  for (const Case& c : {Case{300s, 6, 24}, Case{60s, 30, 120}, Case{0s, 0, 0}}) {
    SCOPED_TRACE(c.every.count());
    local_service::Pacing pacing;
    pacing.whisper_every = c.every;
    pacing.invitation_every = 0s;
    pacing.block_every = 0s;
    const Hour hour = an_hour(8, pacing);
    const auto whispers = hour.unprompted();
    EXPECT_GE(whispers.size(), c.fewest);
    EXPECT_LE(whispers.size(), c.most);
    for (std::size_t i = 1; i < whispers.size(); ++i)
      EXPECT_GE(whispers[i].first - whispers[i - 1].first, c.every / 2) << i;
  }
}

// A client joins a channel of its own every few minutes, a private channel
// or a group, and holds it: given the listing at once, while the world sees
// the join a moment later (the chat server's thread answers it, the
// service's loop reads it after). What it holds, the listing with every
// leave and return since, lists nobody offline, even when it joined while
// someone at home there was in bed.
TEST(LocalServiceWorld, AChannelJoinedWhileSomeoneSleepsListsNobodyOffline) {
  const peers::ServerWorld world = local_service::simulated_world();
  Simulation simulation(21, world);
  const peers::ChannelMembers listing = simulation.channel_members();
  const auto start = Clock::now();
  simulation.session_started(start);
  std::map<ChannelKey, std::set<std::size_t>> held;
  std::optional<ChannelKey> joining;
  int joined_with_a_sleeper = 0;
  Violations wrong;
  for (int second = 0; second <= 3 * 3600 && wrong.empty(); ++second) {
    const auto now = start + std::chrono::seconds(second);
    if (joining) simulation.observe(join(*joining), now);
    joining.reset();
    if (second % 180 == 0) {
      const int n = second / 180;
      const ChannelKey key = n % 2 == 0 ? ChannelKey::private_channel(fmt::format("Room {}", n))
                                        : ChannelKey::club(static_cast<std::uint32_t>(100 + n));
      std::set<std::size_t>& in = held[key];
      for (const auto& entry : listing(key).value_or(std::vector<peers::records::MembershipEntry>{}))
        if (const auto who = simulation.resident_of_presence(entry.presence_id)) in.insert(*who);
      const auto home = local_service::first_members(key).value_or(std::vector<std::size_t>{});
      joined_with_a_sleeper += std::any_of(home.begin(), home.end(), [&](std::size_t who) {
        return simulation.state_of(who) == local_service::State::Offline;
      });
      joining = key;
    }
    std::vector<Act> acts = simulation.due(now);
    for (int i = 0; i < 3; ++i) acts.push_back(simulation.next_action(now));
    for (const Act& act : acts) {
      const auto channel = held.find(act.channel);
      if (channel == held.end()) continue;
      if (act.kind == Act::Kind::Leave) channel->second.erase(act.who);
      if (act.kind == Act::Kind::Return) channel->second.insert(act.who);
    }
    for (const auto& [key, in] : held)
      for (const std::size_t who : in)
        if (simulation.state_of(who) == local_service::State::Offline)
          wrong.push_back(fmt::format("second {}: {} is listed offline in {}", second, name(who),
                                      key.name.empty() ? fmt::format("group {}", key.club_id) : key.name));
  }
  EXPECT_GT(joined_with_a_sleeper, 0) << "someone at home in a channel joined was in bed";
  EXPECT_TRUE(wrong.empty()) << wrong.front();
}

// One who whispered the user knows whom they talk to when the user writes
// back, and so does one the user whispered before: neither asks who it is
// then. A first whisper to a stranger may well be asked about.
TEST(LocalServiceWorld, AWhispererRemembersTheConversation) {
  const peers::ServerWorld world = local_service::simulated_world();
  local_service::Pacing pacing;
  pacing.answer_chance = 1;
  pacing.whisper_every = 60s;
  pacing.invitation_every = 0s;
  pacing.block_every = 0s;
  const auto asks_who = [](const Act& act) { return among(local_service::asking_who(), act.text); };

  // Two hours, the user saying a line in General every minute (so those
  // talking there are met, and whisper), writing back to every whisper and
  // once more to each one's first answer.
  Simulation simulation(5, world, pacing);
  const auto start = Clock::now();
  simulation.session_started(start);
  simulation.observe(join(general()), start);
  std::map<std::size_t, int> answers;
  std::set<std::size_t> whispered_first;
  for (int second = 0; second <= 2 * 3600; ++second) {
    const auto now = start + std::chrono::seconds(second);
    if (second % 60 == 30) simulation.observe(line_in(general(), "anyone for a game?"), now);
    for (int i = 0; i < 3; ++i) simulation.next_action(now);
    for (const Act& act : whispers(simulation.due(now))) {
      if (act.unprompted) whispered_first.insert(act.who);
      if (!act.unprompted) {
        EXPECT_FALSE(asks_who(act)) << name(act.who) << " answers a reply with " << act.text;
        if (++answers[act.who] > 1) continue;
      }
      simulation.observe(whisper_to(local_service::who_is(act.who).presence, "sure, what's up?"), now);
    }
  }
  std::size_t strangers = 0;
  for (const std::size_t who : whispered_first) strangers += local_service::is_regular(who) ? 1 : 0;
  EXPECT_GE(strangers, 5u) << "regulars whisper and are answered";

  // The user whispers every regular first: some ask who it is, once.
  Simulation fresh(5, world, pacing);
  fresh.session_started(start);
  int asked = 0;
  for (int round = 0; round < 3; ++round) {
    const auto now = start + std::chrono::minutes(round);
    for (std::size_t who = 0; who < local_service::people().size(); ++who)
      if (local_service::is_regular(who)) fresh.observe(whisper_to(local_service::who_is(who).presence, "hi"), now);
    for (const Act& act : whispers(fresh.due(now + 30s))) {
      if (act.unprompted || !asks_who(act)) continue;
      EXPECT_EQ(round, 0) << name(act.who) << " asks again";
      ++asked;
    }
  }
  EXPECT_GT(asked, 0);
}

}  // namespace
