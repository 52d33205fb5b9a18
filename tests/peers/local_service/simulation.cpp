#include "error/try.hpp"
#include "simulation.hpp"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "chat_records.hpp"
#include "chat_session_script.hpp"
#include "club_records.hpp"
#include "friend_records.hpp"
#include "session_records.hpp"
#include "social_records.hpp"

namespace local_service {

namespace {

namespace model = native::model;
using peers::Bytes;
using Protocol = native::protocol::Zo2NativeProtocol;

constexpr std::uint32_t kProgram = 0x5332;

// The character each person plays, by name and by handle (the id is the
// presence's: one character each).
model::ToonFullName toon(const Person& p) { return {1, kProgram, 1, p.name}; }
model::ToonHandle toon_handle(const Person& p) { return {1, kProgram, 1, p.presence}; }

peers::PresenceFacts facts(const Person& p, State state) {
  peers::PresenceFacts f;
  f.local = p.presence;
  f.account = p.account;
  f.profile = model::ProfileAddress{1, p.profile};
  // Whose presence this is, as a whisper's sender is found by.
  f.toon = toon_handle(p);
  f.online = state != State::Offline;
  f.away = state == State::Away;
  f.in_game = state == State::InGame;
  return f;
}

// The generated members: handles and presence ids clear of the named ones.
constexpr std::uint32_t kFirstExtraHandle = 1000;
constexpr std::uint32_t kFirstExtraPresence = 100000;

// Wraps one record builder as a push.
template <class Build>
peers::PushBuild one(Build build) {
  return [build = std::move(build)](const Protocol& p, const peers::ServerWorld&) -> error::Result<std::vector<Bytes>> {
    auto record = TRY(build(p));
    return std::vector<Bytes>{std::move(record)};
  };
}

template <class Items>
std::string any_of(const Items& items, std::uint64_t draw) {
  return std::string(items[draw % items.size()]);
}

}  // namespace

peers::ServerWorld simulated_world(std::size_t extra_members) {
  peers::ServerWorld world = peers::default_world();
  world.toons = {{"Raynor", 1}};
  // The public channels the program offers to join by name.
  world.conference_ids = {1033, 1034, 1027, 1028, 1030, 1031, 1032};
  // Everyone listed in every channel the client joins.
  world.members.clear();
  for (const Person& p : people().first(kNamedMembers))
    world.members.push_back(peers::member_join(p.handle, p.name, p.presence));
  world.presence_fields = peers::presence_field_set();
  for (const Person& p : people()) {
    world.profile_blocks[p.profile] = peers::portrait_block(p.portrait);
    world.presence_toons[p.presence] = toon(p);
    world.toon_handles[toon(p)] = toon_handle(p);
  }
  // Nobody else plays here; everyone's presence names their character
  // already, so a temporary presence has nothing to add.
  world.resolved_handle.reset();
  world.temporary_presence_update = false;
  world.friends.clear();
  world.friend_toons.clear();
  for (const Friend& f : friends()) {
    world.friends.push_back({model::FriendOperation::Add, peers::records::FriendRecord::Container::Account,
                             model::FriendAccount{f.account}, std::string(f.display_name), std::nullopt,
                             model::ProfileAddress{1, f.profile}, std::nullopt, std::nullopt});
    // The character a friend plays, as the client asks for it: her
    // whispers come from it, and so are known to be hers. One with no
    // presence has no character to name.
    for (const Person& p : people())
      if (p.account == f.account)
        world.friend_toons.push_back({f.account, kProgram, model::ProfileAddress{1, f.profile}, toon(p)});
  }
  // Groups besides the user's own two and Korhal, to be invited to and
  // found by name.
  world.known_clubs.push_back({20, "Shakuras Nights", 1, 11, false});
  world.known_clubs.push_back({21, "Braxis Ladder League", 1, 10, false});
  world.known_clubs.push_back({22, "Moria Coaching", 1, 4, false});
  world.known_clubs.push_back({23, "Ulnar Barcraft", 1, 2, false});
  world.known_clubs.push_back({24, "Agria Casters", 1, 8, false});
  constexpr const char* kUnits[] = {"Zealot", "Stalker", "Adept", "Oracle", "Marine", "Reaper",
                                    "Ghost",  "Raven",   "Roach", "Hydra",  "Viper",  "Baneling"};
  for (std::size_t i = 0; i < extra_members; ++i) {
    const auto number = static_cast<std::uint32_t>(i);
    world.members.push_back(peers::member_join(kFirstExtraHandle + number,
                                               fmt::format("{}{}", kUnits[i % std::size(kUnits)], 100 + i),
                                               kFirstExtraPresence + number));
  }
  return world;
}

Simulation::Simulation(std::uint64_t seed, const peers::ServerWorld& world, Pacing pacing, Kept kept)
    : random_(seed), pacing_(pacing), kept_(std::move(kept)) {
  kept_.blocked = std::min(kept_.blocked, outcasts().size());
  for (const model::ClubSummary& club : world.known_clubs) {
    const bool own = std::any_of(world.toon_clubs.begin(), world.toon_clubs.end(),
                                 [&](const peers::records::ClubEntry& c) { return c.summary.club_id == club.club_id; });
    if (!own && !std::count(kept_.groups.begin(), kept_.groups.end(), club.club_id)) groups_.push_back(club.club_id);
  }
  for (const Person& p : people()) states_.push_back(p.state);
  last_said_.assign(kNamedMembers, {});
  asleep_.assign(kNamedMembers, false);
  session_started(Clock::now());
}

Clock::time_point Simulation::after(Clock::time_point now, Clock::duration soonest, Clock::duration latest) {
  const auto span = std::max<Clock::rep>(0, (latest - soonest).count());
  return now + soonest + Clock::duration(std::uniform_int_distribution<Clock::rep>(0, span)(random_));
}

void Simulation::session_started(Clock::time_point now) {
  for (auto& channel : present_) channel.assign(kNamedMembers, true);
  talk_ = {};
  asleep_.assign(kNamedMembers, false);
  open_invitation_.reset();
  answered_.clear();
  answers_.clear();
  const auto every = std::chrono::duration_cast<Clock::duration>(pacing_.invitation_every);
  next_invitation_ = after(now, every / 2, every * 3 / 2);
  const auto block_every = std::chrono::duration_cast<Clock::duration>(pacing_.block_every);
  next_block_ = after(now, block_every / 2, block_every * 3 / 2);
}

void Simulation::observe(const peers::ClientRequest& request, Clock::time_point now) {
  if (request.invite_answer) {
    const std::uint32_t group = request.invite_answer->club_id;
    answered_.insert(group);
    if (kept_.left_open == group) kept_.left_open.reset();
    if (request.invite_answer->action == 1 && std::erase(groups_, group) > 0) kept_.groups.push_back(group);
    if (open_invitation_ == group) {
      open_invitation_.reset();
      // The next card waits its turn after this one is answered.
      const auto every = std::chrono::duration_cast<Clock::duration>(pacing_.invitation_every);
      next_invitation_ = std::max(next_invitation_, after(now, every / 2, every * 3 / 2));
    }
  }
  if (request.whisper && request.whisper->tag == 0) {
    const auto all = people();
    const auto whom =
        std::find_if(all.begin(), all.end(), [&](const Person& p) { return p.presence == request.whisper->id; });
    if (whom == all.end()) return;
    const auto index = static_cast<std::size_t>(whom - all.begin());
    if (states_[index] == State::Offline) return;
    if (std::uniform_real_distribution<double>(0, 1)(random_) >= pacing_.answer_chance) return;
    Act answer{.kind = Act::Kind::Whisper, .who = index};
    answer.text = any_of(whom->answers, random_());
    answers_.emplace_back(after(now, pacing_.answer_soonest, pacing_.answer_latest), std::move(answer));
  }
}

std::vector<Act> Simulation::due(Clock::time_point now) {
  std::vector<Act> acts;
  if (pacing_.invitation_every.count() > 0 && now >= next_invitation_) {
    const auto every = std::chrono::duration_cast<Clock::duration>(pacing_.invitation_every);
    next_invitation_ = after(now, every / 2, every * 3 / 2);
    if (auto act = invitation()) acts.push_back(std::move(*act));
  }
  if (pacing_.block_every.count() > 0 && now >= next_block_) {
    const auto every = std::chrono::duration_cast<Clock::duration>(pacing_.block_every);
    next_block_ = after(now, every / 2, every * 3 / 2);
    if (auto act = block()) acts.push_back(std::move(*act));
  }
  for (auto it = answers_.begin(); it != answers_.end();) {
    if (it->first > now) {
      ++it;
      continue;
    }
    // Only someone still online answers.
    if (states_[it->second.who] != State::Offline) acts.push_back(std::move(it->second));
    it = answers_.erase(it);
  }
  return acts;
}

std::optional<Act> Simulation::invitation() {
  if (open_invitation_) return std::nullopt;
  std::vector<std::uint32_t> open;
  for (const std::uint32_t group : groups_)
    if (!answered_.contains(group) && kept_.left_open != group) open.push_back(group);
  if (open.empty()) return std::nullopt;
  Act act{.kind = Act::Kind::Invitation};
  act.group = open[pick(static_cast<std::uint32_t>(open.size()))];
  open_invitation_ = act.group;
  kept_.left_open = act.group;
  return act;
}

Act Simulation::next_line() { return talk(static_cast<std::uint8_t>(pick(kChannelSlots)), pick(kNamedMembers)); }

Act Simulation::toggle(std::uint8_t slot, std::size_t index) {
  const bool back = !present_[slot][index];
  present_[slot][index] = back;
  // Back in a channel, a member who went to bed is awake again.
  if (back) asleep_[index] = false;
  Act act{.kind = back ? Act::Kind::Return : Act::Kind::Leave, .who = index};
  act.slot = slot;
  return act;
}

Act Simulation::talk(std::uint8_t slot, std::size_t index) {
  // Only members in the channel talk there: a line from one who left
  // would name a stranger. One who said good night stays quiet, and one
  // who has just said three lines lets another speak. When nobody may, one
  // comes or goes.
  Talk& here = talk_[slot];
  const auto may_talk = [&](std::size_t who) {
    return present_[slot][who] && !asleep_[who] && !(here.speaker == who && here.run >= kMostLinesRunning);
  };
  std::size_t speaker = index;
  while (!may_talk(speaker)) {
    speaker = (speaker + 1) % kNamedMembers;
    if (speaker == index) return toggle(slot, index);
  }
  // Nobody says the line said just before, nor their own last one again.
  const auto lines = channel_lines();
  std::size_t pick_at = random_() % lines.size();
  while (lines[pick_at] == here.line || lines[pick_at] == last_said_[speaker]) pick_at = (pick_at + 1) % lines.size();
  const std::string_view line = lines[pick_at];
  here.run = here.speaker == speaker ? here.run + 1 : 1;
  here.speaker = speaker;
  here.line = line;
  last_said_[speaker] = line;
  if (line == kGoodNight) asleep_[speaker] = true;
  Act act{.kind = Act::Kind::Line, .who = speaker};
  act.slot = slot;
  act.text = std::string(line);
  return act;
}

std::optional<Act> Simulation::block() {
  if (kept_.blocked >= outcasts().size()) return std::nullopt;
  return Act{.kind = Act::Kind::Block, .who = kept_.blocked++};
}

Act Simulation::next_action() {
  const std::size_t index = pick(kNamedMembers);
  const auto slot = static_cast<std::uint8_t>(pick(kChannelSlots));
  const std::uint32_t roll = pick(100);
  if (roll < 12) return toggle(slot, index);
  if (roll < 73) return talk(slot, index);
  if (roll < 75 && !asleep_[index]) {  // whispers the user out of the blue
    Act act{.kind = Act::Kind::Whisper, .who = index};
    act.text = any_of(opening_whispers(), random_());
    return act;
  }
  // Someone is available, away, in a game; a friend in no channel also
  // offline.
  const std::size_t who = pick(static_cast<std::uint32_t>(people().size()));
  Act act{.kind = Act::Kind::Presence, .who = who};
  act.state = static_cast<State>(pick(in_channels(people()[who]) ? 3 : 4));
  states_[who] = act.state;
  return act;
}

Push Simulation::push_of(const Act& act) const {
  switch (act.kind) {
    case Act::Kind::Line: {
      const Person& p = people()[act.who];
      const model::ChatMessage message{act.slot, p.handle, act.text};
      return {act.slot, one([message](const Protocol& pr) { return peers::records::chat_message(pr, message); })};
    }
    case Act::Kind::Leave:
    case Act::Kind::Return: {
      const Person& p = people()[act.who];
      const auto entry = act.kind == Act::Kind::Return ? peers::member_join(p.handle, p.name, p.presence)
                                                       : peers::member_leave(p.handle);
      const std::uint8_t slot = act.slot;
      return {slot,
              one([slot, entry](const Protocol& pr) { return peers::records::membership(pr, slot, true, {entry}); })};
    }
    case Act::Kind::Whisper: {
      const model::ChatWhisper whisper{toon(people()[act.who]), act.text};
      return {std::nullopt, one([whisper](const Protocol& pr) { return peers::records::whisper(pr, whisper, false); })};
    }
    case Act::Kind::Presence: {
      const auto update = peers::presence_update_of(facts(people()[act.who], act.state));
      return {std::nullopt, one([update](const Protocol& pr) { return peers::records::presence_update(pr, update); })};
    }
    case Act::Kind::Invitation: {
      const model::ClubInviteAction invite{act.group, kProgram};
      return {std::nullopt, one([invite](const Protocol& pr) { return peers::records::club_invite(pr, invite); })};
    }
    case Act::Kind::Block: {
      const Outcast& o = outcasts()[act.who];
      const peers::records::BlockRecord block{o.account, o.name, std::nullopt, 1};
      return {std::nullopt,
              one([block](const Protocol& pr) { return peers::records::account_blocks(pr, {block}, true); })};
    }
  }
  return {};
}

peers::PushBuild Simulation::friends_list() {
  return [](const Protocol& p, const peers::ServerWorld& world) -> error::Result<std::vector<Bytes>> {
    auto record = TRY(peers::records::friends_page(p, world.friends, true));
    return std::vector<Bytes>{std::move(record)};
  };
}

peers::PushBuild Simulation::presences() const {
  return [states = states_](const Protocol& p, const peers::ServerWorld& world) -> error::Result<std::vector<Bytes>> {
    // The fields first: a client that has joined no channel yet has had
    // none announced.
    std::vector<Bytes> records;
    records.push_back(TRY(peers::records::presence_fields(p, world.presence_fields)));
    for (std::size_t i = 0; i < people().size(); ++i) {
      const auto update = peers::presence_update_of(facts(people()[i], states[i]));
      records.push_back(TRY(peers::records::presence_update(p, update)));
    }
    return records;
  };
}

std::optional<peers::PushBuild> Simulation::blocks() const {
  if (kept_.blocked == 0) return std::nullopt;
  std::vector<peers::records::BlockRecord> list;
  for (const Outcast& o : outcasts().first(kept_.blocked)) list.push_back({o.account, o.name, std::nullopt, 1});
  return one([list](const Protocol& p) { return peers::records::account_blocks(p, list, true); });
}

peers::PushBuild Simulation::flood(std::uint64_t first, std::size_t count, std::size_t channels,
                                   std::size_t extra_members) {
  return [first, count, channels, extra_members](const Protocol& p,
                                                 const peers::ServerWorld&) -> error::Result<std::vector<Bytes>> {
    // A measurement must be limited by the client, not by the server
    // building records: the distinct lines are built once and sent again.
    // Every member of the listing speaks in turn, so that a large roster is
    // looked up all over rather than at a few hot entries.
    constexpr std::size_t kDistinct = 4096;
    static std::mutex mutex;
    static std::vector<Bytes> built;
    std::lock_guard lock(mutex);
    const std::size_t speakers = kNamedMembers + extra_members;
    for (std::size_t i = built.size(); i < kDistinct; ++i) {
      const std::size_t speaker = (i * 7919) % speakers;
      const std::uint32_t handle = speaker < kNamedMembers
                                       ? people()[speaker].handle
                                       : kFirstExtraHandle + static_cast<std::uint32_t>(speaker - kNamedMembers);
      const auto slot = static_cast<std::uint8_t>(i % std::max<std::size_t>(channels, 1));
      auto record = TRY(peers::records::chat_message(p, model::ChatMessage{slot, handle, fmt::format("line {}", i)}));
      built.push_back(std::move(record));
    }
    std::vector<Bytes> records;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) records.push_back(built[(first + i) % kDistinct]);
    return records;
  };
}

}  // namespace local_service
