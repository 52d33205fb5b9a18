// The local service's simulated world by its rules, on a clock the test
// moves: minutes of invitations, whispers and blocks pass in an instant.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
    EXPECT_TRUE(whispers(simulation.due(sent + 2s)).empty()) << "nobody answers at once";
    for (const Act& act : whispers(simulation.due(sent + 13s))) {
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
    Act act = sure.next_action();
    if (act.kind == Act::Kind::Presence && act.state == local_service::State::Offline) gone = act;
    if (act.kind == Act::Kind::Presence && local_service::in_channels(local_service::people()[act.who])) {
      EXPECT_NE(act.state, local_service::State::Offline) << "a member listed in the channels";
    }
  }
  ASSERT_TRUE(gone);
  const auto& offline = local_service::people()[gone->who];
  EXPECT_FALSE(local_service::in_channels(offline));
  sure.observe(whisper_to(offline.presence, "are you there?"), start);
  sure.observe(whisper_to(999999, "anyone?"), start);
  sure.observe(whisper_to(local_service::people()[artanis].presence, "and you?"), start);
  const auto answers = whispers(sure.due(start + 1min));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].who, artanis);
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

// Members take turns, never say the line said just before them nor their
// own last line again, and one who says good night says nothing more until
// back in a channel.
TEST(LocalServiceWorld, MembersTakeTurnsAndDoNotRepeatThemselves) {
  const peers::ServerWorld world = local_service::simulated_world();
  Simulation simulation(9, world);
  std::array<std::optional<Act>, local_service::kChannelSlots> last;
  std::array<int, local_service::kChannelSlots> run{};
  std::map<std::size_t, std::string> said;
  std::set<std::size_t> asleep;
  int lines = 0, nights = 0;
  for (int i = 0; i < 20000; ++i) {
    const Act act = i % 2 ? simulation.next_line() : simulation.next_action();
    if (act.kind == Act::Kind::Return) asleep.erase(act.who);
    if (act.kind != Act::Kind::Line) continue;
    ++lines;
    EXPECT_FALSE(asleep.contains(act.who)) << local_service::people()[act.who].name << " talks after good night";
    if (act.text == local_service::kGoodNight) {
      asleep.insert(act.who);
      ++nights;
    }
    std::optional<Act>& before = last[act.slot];
    if (before) {
      EXPECT_NE(act.text, before->text) << "the same line twice in a row";
    }
    if (said.contains(act.who)) {
      EXPECT_NE(act.text, said[act.who]) << "said again by the same member";
    }
    run[act.slot] = before && before->who == act.who ? run[act.slot] + 1 : 1;
    EXPECT_LE(run[act.slot], local_service::kMostLinesRunning);
    before = act;
    said[act.who] = act.text;
  }
  EXPECT_GT(lines, 10000);
  EXPECT_GT(nights, 10) << "some go to bed";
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
      const Act act = simulation.next_action();
      EXPECT_NE(act.kind, Act::Kind::Block) << "blocks keep to their pace";
      if (act.kind == Act::Kind::Line || act.kind == Act::Kind::Whisper) {
        speakers.insert(local_service::people()[act.who].name);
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

}  // namespace
