// The local service's simulated world by its rules, on a clock the test
// moves: minutes of invitations, whispers and blocks pass in an instant.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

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
    if (i > 0) EXPECT_GE(seen[i].at - seen[i - 1].at, 90s) << i;
    EXPECT_TRUE(groups.insert(seen[i].group).second) << "group " << seen[i].group << " offered again";
  }
  for (const auto& own : world.toon_clubs) EXPECT_FALSE(groups.contains(own.summary.club_id));
  // Every group but the user's own two was offered once, then none.
  EXPECT_EQ(groups.size(), world.known_clubs.size() - world.toon_clubs.size());

  // A new session may offer them again; an invitation left unanswered is
  // the only one until it is answered.
  const auto later = start + 2h;
  simulation.session_started(later);
  const auto unanswered = invitations(simulation, later, 60min, 0s);
  ASSERT_EQ(unanswered.size(), 1u);
  simulation.observe(answer(unanswered[0].group, false), later + 60min);
  const auto next = invitations(simulation, later + 60min, 10min, 0s);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_NE(next[0].group, unanswered[0].group);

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
    if (act.kind == Act::Kind::Presence && local_service::in_channels(local_service::people()[act.who]))
      EXPECT_NE(act.state, local_service::State::Offline) << "a member listed in the channels";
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

TEST(LocalServiceWorld, BlockedAccountsAreNoneOfTheMembersAndSayNothing) {
  const peers::ServerWorld world = local_service::simulated_world(24);
  Simulation simulation(5, world);
  std::set<std::string> blocked;
  std::set<std::string> speakers;
  for (int i = 0; i < 50000; ++i) {
    const Act act = simulation.next_action();
    if (act.kind == Act::Kind::Block) {
      EXPECT_TRUE(blocked.insert(local_service::outcasts()[act.who].name).second) << "blocked twice";
    } else if (act.kind == Act::Kind::Line || act.kind == Act::Kind::Whisper) {
      speakers.insert(local_service::people()[act.who].name);
    }
  }
  EXPECT_EQ(blocked.size(), local_service::outcasts().size()) << "the list fills, once";
  EXPECT_FALSE(speakers.empty());
  for (const std::string& name : blocked) {
    EXPECT_FALSE(speakers.contains(name)) << name;
    EXPECT_FALSE(world.presence_toons.end() !=
                 std::find_if(world.presence_toons.begin(), world.presence_toons.end(),
                              [&](const auto& entry) { return entry.second.name == name; }))
        << name << " has a presence";
    for (const auto& member : world.members)
      for (const auto& status : member.statuses)
        if (status.name) EXPECT_NE(status.name->name, name) << "listed in the channels";
  }
}

}  // namespace
