#include "simulation.hpp"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "residents.hpp"

namespace local_service {

namespace {

using peers::ChannelKey;

// The user met someone by speaking near them or whispering them: reason
// enough to whisper, for this long.
constexpr auto kMetFor = std::chrono::minutes(20);
// Whom a line of the user's meets: who spoke in that channel this lately.
constexpr auto kHeardFor = std::chrono::minutes(5);
constexpr std::size_t kHeardKept = 10;
// How rare stepping away and going to bed are among lines, in thousandths.
constexpr std::uint32_t kBrbPerMille = 3;
constexpr std::uint32_t kGoodNightPerMille = 1;

}  // namespace

// The listings a join is answered with, shared by the simulation (which
// changes them on its own thread) and the chat server's client threads.
// A channel's listing is fixed the first time either asks for it, and the
// room the simulation makes of it starts from that same listing: a client
// may have been given it before the simulation has seen the join.
struct Simulation::Listings {
  std::mutex mutex;
  std::map<ChannelKey, std::set<std::size_t>> present;
  // Those who said good night, until they wake: a channel listed for the
  // first time leaves them out (those they are in lose them at bedtime).
  std::set<std::size_t> in_bed;
  std::vector<peers::records::MembershipEntry> crowd;

  // Who is in the channel; none for one with no members of its own.
  std::optional<std::set<std::size_t>> in(const ChannelKey& key) {
    std::lock_guard lock(mutex);
    const auto* found = in_locked(key);
    return found ? std::optional(*found) : std::nullopt;
  }

  std::optional<std::vector<peers::records::MembershipEntry>> of(const ChannelKey& key) {
    std::lock_guard lock(mutex);
    const auto* found = in_locked(key);
    if (!found) return std::nullopt;
    std::vector<peers::records::MembershipEntry> listing;
    for (const std::size_t who : *found) listing.push_back(entry_of(who));
    listing.insert(listing.end(), crowd.begin(), crowd.end());
    return listing;
  }

 private:
  // With the mutex held: the channel's members who are not in bed, the
  // first time.
  const std::set<std::size_t>* in_locked(const ChannelKey& key) {
    auto found = present.find(key);
    if (found == present.end()) {
      const auto first = first_members(key);
      if (!first) return nullptr;
      std::set<std::size_t> awake;
      for (const std::size_t who : *first)
        if (!in_bed.contains(who)) awake.insert(who);
      found = present.emplace(key, std::move(awake)).first;
    }
    return &found->second;
  }
};

Simulation::Simulation(std::uint64_t seed, const peers::ServerWorld& world, Pacing pacing, Kept kept)
    : random_(seed), pacing_(pacing), listings_(std::make_shared<Listings>()), kept_(std::move(kept)) {
  kept_.blocked = std::min(kept_.blocked, outcasts().size());
  for (const native::model::ClubSummary& club : world.known_clubs) {
    const bool own = std::any_of(world.toon_clubs.begin(), world.toon_clubs.end(),
                                 [&](const peers::records::ClubEntry& c) { return c.summary.club_id == club.club_id; });
    if (!own && !std::count(kept_.groups.begin(), kept_.groups.end(), club.club_id)) groups_.push_back(club.club_id);
    if (club.name) club_names_[club.club_id] = *club.name;
  }
  crowd_ = world.members.size() > kNamedMembers ? world.members.size() - kNamedMembers : 0;
  for (const Person& p : people()) states_.push_back(p.state);
  for (std::size_t i = 0; i < crowd_; ++i) {
    states_.push_back(crowd_state(i));
    listings_->crowd.push_back(entry_of(people().size() + i));
  }
  doing_.assign(residents(), Doing::About);
  said_.resize(residents());
  for (const PublicChannel& channel : public_channels()) add_room(ChannelKey::public_channel(channel.number));
  session_started(Clock::now());
}

peers::ChannelMembers Simulation::channel_members() const {
  return [listings = listings_](const ChannelKey& key) { return listings->of(key); };
}

Clock::time_point Simulation::after(Clock::time_point now, Clock::duration soonest, Clock::duration latest) {
  const auto span = std::max<Clock::rep>(0, (latest - soonest).count());
  return now + soonest + Clock::duration(std::uniform_int_distribution<Clock::rep>(0, span)(random_));
}

std::string_view Simulation::next_of(std::span<const std::string_view> pool) {
  auto& [order, at] = pools_[pool.data()];
  if (at >= order.size()) {
    // (pool.size() when there was no round yet)
    const std::size_t last = order.empty() ? pool.size() : order.back();
    order.resize(pool.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random_);
    // The last of one round is not the first of the next.
    if (order.size() > 1 && order.front() == last) std::swap(order.front(), order.back());
    at = 0;
  }
  return pool[order[at++]];
}

Simulation::Room* Simulation::room(const ChannelKey& key) {
  const auto found = std::find_if(rooms_.begin(), rooms_.end(), [&](const Room& r) { return r.key == key; });
  return found == rooms_.end() ? nullptr : &*found;
}

Simulation::Room& Simulation::add_room(const ChannelKey& key) {
  Room r;
  r.key = key;
  r.members = first_members(key).value_or(std::vector<std::size_t>{});
  switch (key.kind) {
    case ChannelKey::Kind::Public:
      for (const PublicChannel& channel : public_channels()) {
        if (channel.number != key.number) continue;
        r.name = std::string(channel.name);
        r.own_lines = channel.lines;
      }
      break;
    case ChannelKey::Kind::Club: {
      const auto name = club_names_.find(key.club_id);
      r.name = name != club_names_.end() ? name->second : fmt::format("Group {}", key.club_id);
      r.own_lines = group_lines();
      break;
    }
    case ChannelKey::Kind::Private: r.name = key.name; break;
  }
  r.present = listings_->in(key).value_or(std::set<std::size_t>{});
  rooms_.push_back(std::move(r));
  publish(rooms_.back());
  return rooms_.back();
}

void Simulation::publish(const Room& r) const {
  std::lock_guard lock(listings_->mutex);
  listings_->present[r.key] = r.present;
}

void Simulation::go_to_bed(std::size_t who) {
  doing_[who] = Doing::Asleep;
  std::lock_guard lock(listings_->mutex);
  listings_->in_bed.insert(who);
}

void Simulation::wake(std::size_t who) {
  doing_[who] = Doing::About;
  std::lock_guard lock(listings_->mutex);
  listings_->in_bed.erase(who);
}

void Simulation::session_started(Clock::time_point now) {
  open_invitation_.reset();
  answered_.clear();
  // Answers to a whisper of the last session are not given in this one.
  std::erase_if(plans_, [](const Plan& plan) { return plan.kind == Plan::Kind::Answer; });
  const auto next = [&](std::chrono::seconds every) {
    const auto period = std::chrono::duration_cast<Clock::duration>(every);
    return after(now, period / 2, period * 3 / 2);
  };
  next_invitation_ = next(pacing_.invitation_every);
  next_block_ = next(pacing_.block_every);
  next_whisper_ = next(pacing_.whisper_every);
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
  if (request.join) {
    const ChannelKey key = peers::channel_key(*request.join);
    if (!room(key) && first_members(key)) add_room(key);
  }
  if (request.message && request.channel) {
    if (Room* r = room(*request.channel)) {
      for (const auto& [who, when] : r->heard)
        if (now - when <= kHeardFor && r->present.contains(who)) met_[who] = {now, r->name};
    }
  }
  if (request.whisper && request.whisper->tag == 0) {
    const std::optional<std::size_t> whom = resident_of_presence(request.whisper->id);
    if (!whom) return;
    met_[*whom] = {now, std::nullopt};
    if (states_[*whom] == State::Offline || doing_[*whom] == Doing::Asleep) return;
    // Read, answered or not: from now on they know who writes.
    const bool known = !conversing_.insert(*whom).second;
    if (std::uniform_real_distribution<double>(0, 1)(random_) >= pacing_.answer_chance) return;
    const auto own = answers_of(*whom);
    std::vector<std::string_view> words(own.begin(), own.end());
    if (known) std::erase_if(words, [](std::string_view w) { return std::ranges::count(asking_who(), w) > 0; });
    plans_.push_back({Plan::Kind::Answer, after(now, pacing_.answer_soonest, pacing_.answer_latest), *whom,
                      std::nullopt, words[random_() % words.size()]});
  }
}

std::vector<Act> Simulation::due(Clock::time_point now) {
  std::vector<Act> acts;
  const auto every = [](std::chrono::seconds s) { return std::chrono::duration_cast<Clock::duration>(s); };
  if (pacing_.invitation_every.count() > 0 && now >= next_invitation_) {
    next_invitation_ = after(now, every(pacing_.invitation_every) / 2, every(pacing_.invitation_every) * 3 / 2);
    if (auto act = invitation()) acts.push_back(std::move(*act));
  }
  if (pacing_.block_every.count() > 0 && now >= next_block_) {
    next_block_ = after(now, every(pacing_.block_every) / 2, every(pacing_.block_every) * 3 / 2);
    if (auto act = block()) acts.push_back(std::move(*act));
  }
  if (pacing_.whisper_every.count() > 0 && now >= next_whisper_) {
    next_whisper_ = after(now, every(pacing_.whisper_every) / 2, every(pacing_.whisper_every) * 3 / 2);
    if (auto act = unprompted_whisper(now)) acts.push_back(std::move(*act));
  }
  // What was promised for by now, soonest first; carrying it out may
  // promise more.
  std::vector<Plan> ripe;
  for (auto it = plans_.begin(); it != plans_.end();) {
    if (it->at <= now) {
      ripe.push_back(std::move(*it));
      it = plans_.erase(it);
    } else {
      ++it;
    }
  }
  std::stable_sort(ripe.begin(), ripe.end(), [](const Plan& a, const Plan& b) { return a.at < b.at; });
  for (const Plan& plan : ripe) acts_of(plan, now, acts);
  return acts;
}

void Simulation::acts_of(const Plan& plan, Clock::time_point now, std::vector<Act>& acts) {
  const std::size_t who = plan.who;
  switch (plan.kind) {
    case Plan::Kind::Answer:
      // Only someone about answers.
      if (awake(who) && states_[who] != State::Offline) {
        Act answer{.kind = Act::Kind::Whisper, .who = who};
        answer.text = std::string(plan.line);
        acts.push_back(std::move(answer));
      }
      break;
    case Plan::Kind::Away: acts.push_back(presence(who, State::Away)); break;
    case Plan::Kind::Back: {
      doing_[who] = Doing::About;
      Room* r = plan.channel ? room(*plan.channel) : nullptr;
      if (r && r->present.contains(who)) {
        const std::string_view line = fresh_line(*r, who, back_lines()).value_or(back_lines().front());
        acts.push_back(say(*r, who, std::string(line), line, now));
      }
      acts.push_back(presence(who, State::Available));
      break;
    }
    case Plan::Kind::Bedtime:
      for (Room& r : rooms_)
        if (r.present.contains(who)) acts.push_back(leave(r, who));
      acts.push_back(presence(who, State::Offline));
      plans_.push_back({Plan::Kind::Wake, after(now, kSleepSoonest, kSleepLatest), who, std::nullopt, {}});
      break;
    case Plan::Kind::Wake:
      wake(who);
      acts.push_back(presence(who, State::Available));
      for (Room& r : rooms_)
        if (std::count(r.members.begin(), r.members.end(), who) && !r.present.contains(who))
          acts.push_back(come_back(r, who));
      break;
  }
}

std::optional<Act> Simulation::unprompted_whisper(Clock::time_point now) {
  // Someone with a reason, about and online, and not the one who whispered
  // last time: a friend, or someone the user met lately.
  const auto free = [&](std::size_t who) {
    return awake(who) && states_[who] != State::Offline && last_whisperer_ != who;
  };
  std::vector<std::size_t> met;
  for (const auto& [who, seen] : met_)
    if (now - seen.when <= kMetFor && free(who)) met.push_back(who);
  std::vector<std::size_t> friendly;
  for (std::size_t i = 0; i < people().size(); ++i)
    if (is_friend(people()[i]) && free(i)) friendly.push_back(i);
  if (met.empty() && friendly.empty()) return std::nullopt;
  const bool from_met = !met.empty() && (friendly.empty() || pick(100) < 70);
  const auto& from = from_met ? met : friendly;
  Act act{.kind = Act::Kind::Whisper, .who = from[pick(static_cast<std::uint32_t>(from.size()))]};
  act.unprompted = true;
  if (!from_met) {
    act.text = std::string(next_of(friend_openings()));
  } else if (const auto& channel = met_[act.who].channel) {
    act.text = fmt::format(fmt::runtime(next_of(channel_openings())), *channel);
  } else {
    act.text = std::string(next_of(follow_ups()));
  }
  if (from_met) met_.erase(act.who);
  last_whisperer_ = act.who;
  conversing_.insert(act.who);
  return act;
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

std::optional<Act> Simulation::block() {
  if (kept_.blocked >= outcasts().size()) return std::nullopt;
  return Act{.kind = Act::Kind::Block, .who = kept_.blocked++};
}

Act Simulation::presence(std::size_t who, State state) {
  states_[who] = state;
  Act act{.kind = Act::Kind::Presence, .who = who};
  act.state = state;
  return act;
}

Act Simulation::leave(Room& r, std::size_t who) {
  r.present.erase(who);
  publish(r);
  Act act{.kind = Act::Kind::Leave, .who = who};
  act.channel = r.key;
  return act;
}

Act Simulation::come_back(Room& r, std::size_t who) {
  r.present.insert(who);
  publish(r);
  Act act{.kind = Act::Kind::Return, .who = who};
  act.channel = r.key;
  return act;
}

Act Simulation::come_or_go(Room& r) {
  // Those about come and go; more than half of those at home stay.
  std::vector<std::size_t> here;
  std::vector<std::size_t> away;
  for (const std::size_t who : r.members) {
    if (!awake(who)) continue;
    (r.present.contains(who) ? here : away).push_back(who);
  }
  const bool crowded = r.present.size() * 2 > r.members.size() + 1;
  if (!here.empty() && (away.empty() || (crowded && pick(2) == 0)))
    return leave(r, here[pick(static_cast<std::uint32_t>(here.size()))]);
  if (!away.empty()) return come_back(r, away[pick(static_cast<std::uint32_t>(away.size()))]);
  // Nobody at home here is about: someone elsewhere changes presence.
  std::size_t who = pick(static_cast<std::uint32_t>(residents()));
  while (!awake(who)) who = (who + 1) % residents();
  return presence(who, states_[who] == State::Available ? State::InGame : State::Available);
}

Act Simulation::say(Room& r, std::size_t speaker, std::string text, std::string_view pattern, Clock::time_point now) {
  r.run = r.speaker == speaker ? r.run + 1 : 1;
  r.speaker = speaker;
  r.recent.push_back(pattern);
  if (r.recent.size() > kChannelMemory) r.recent.erase(r.recent.begin());
  r.heard.emplace_back(speaker, now);
  if (r.heard.size() > kHeardKept) r.heard.erase(r.heard.begin());
  auto& mine = said_[speaker];
  mine.push_back(pattern);
  if (mine.size() > kSpeakerMemory) mine.erase(mine.begin());
  Act act{.kind = Act::Kind::Line, .who = speaker};
  act.channel = r.key;
  act.text = std::move(text);
  return act;
}

std::optional<std::string_view> Simulation::fresh_line(const Room& r, std::size_t speaker,
                                                       std::span<const std::string_view> pool) {
  // Another member in the room, about, whom a line may name.
  const bool someone_else =
      std::any_of(r.present.begin(), r.present.end(), [&](std::size_t who) { return who != speaker && awake(who); });
  const auto& mine = said_[speaker];
  const auto fresh = [&](std::string_view candidate) {
    if (candidate.find("{}") != std::string_view::npos && !someone_else) return false;
    return std::find(r.recent.begin(), r.recent.end(), candidate) == r.recent.end() &&
           std::find(mine.begin(), mine.end(), candidate) == mine.end();
  };
  // A random one, else the first fresh one on from it.
  if (pool.empty()) return std::nullopt;
  const std::size_t start = random_() % pool.size();
  for (std::size_t at = start;;) {
    if (fresh(pool[at])) return pool[at];
    at = (at + 1) % pool.size();
    if (at == start) return std::nullopt;
  }
}

std::string Simulation::line_for(Room& r, std::size_t speaker, std::string_view& pattern) {
  // The room's own lines now and then, everyone's otherwise (which are far
  // more than the memories hold, so a fresh one is always left).
  std::optional<std::string_view> chosen;
  if (pick(100) < 25) chosen = fresh_line(r, speaker, r.own_lines);
  if (!chosen) chosen = fresh_line(r, speaker, channel_lines());
  pattern = chosen.value_or(channel_lines().front());
  if (pattern.find("{}") == std::string_view::npos) return std::string(pattern);
  std::vector<std::size_t> others;
  for (const std::size_t who : r.present)
    if (who != speaker && awake(who)) others.push_back(who);
  return fmt::format(fmt::runtime(pattern), name_of(others[pick(static_cast<std::uint32_t>(others.size()))]));
}

Act Simulation::talk(Room& r, Clock::time_point now) {
  // Only those in the room and about talk there, and one who has just said
  // three lines lets another speak: named members most, regulars often,
  // the crowd now and then.
  const auto may_talk = [&](std::size_t who) {
    return awake(who) && !(r.speaker == who && r.run >= kMostLinesRunning);
  };
  std::vector<std::size_t> named;
  std::vector<std::size_t> regulars;
  for (const std::size_t who : r.present) {
    if (!may_talk(who)) continue;
    (who < kNamedMembers ? named : regulars).push_back(who);
  }
  const std::uint32_t roll = pick(100);
  std::optional<std::size_t> speaker;
  if (crowd_ > 0 && roll >= 95) {
    const std::size_t one = people().size() + pick(static_cast<std::uint32_t>(crowd_));
    if (may_talk(one)) speaker = one;
  }
  const auto from = [&](const std::vector<std::size_t>& some) {
    if (!speaker && !some.empty()) speaker = some[pick(static_cast<std::uint32_t>(some.size()))];
  };
  if (roll < 60) {
    from(named);
    from(regulars);
  } else {
    from(regulars);
    from(named);
  }
  if (!speaker) return come_or_go(r);
  const std::size_t who = *speaker;
  // Now and then a member of the room steps away or goes to bed (never the
  // crowd, who stay listed everywhere).
  const bool resident = who < people().size();
  const std::uint32_t mood = pick(1000);
  if (resident && mood < kGoodNightPerMille) {
    if (const auto line = fresh_line(r, who, good_night_lines())) {
      go_to_bed(who);
      plans_.push_back({Plan::Kind::Bedtime, after(now, std::chrono::seconds(3), kBedtimeLatest), who, {}, {}});
      return say(r, who, std::string(*line), *line, now);
    }
  }
  if (resident && mood >= kGoodNightPerMille && mood < kGoodNightPerMille + kBrbPerMille) {
    if (const auto line = fresh_line(r, who, brb_lines())) {
      doing_[who] = Doing::Stepped;
      plans_.push_back({Plan::Kind::Away, now, who, std::nullopt, {}});
      plans_.push_back({Plan::Kind::Back, after(now, kBrbSoonest, kBrbLatest), who, r.key, {}});
      return say(r, who, std::string(*line), *line, now);
    }
  }
  std::string_view pattern;
  std::string text = line_for(r, who, pattern);
  return say(r, who, std::move(text), pattern, now);
}

Act Simulation::next_line(Clock::time_point now) {
  return talk(rooms_[pick(static_cast<std::uint32_t>(rooms_.size()))], now);
}

Act Simulation::next_action(Clock::time_point now) {
  Room& r = rooms_[pick(static_cast<std::uint32_t>(rooms_.size()))];
  const std::uint32_t roll = pick(100);
  if (roll < 62) return talk(r, now);
  if (roll < 74) return come_or_go(r);
  // Someone about changes presence: mostly to available, else away or in a
  // game; a friend in no channel also goes offline, or comes online again.
  // The crowd now and then.
  std::size_t who = crowd_ > 0 && pick(10) == 0 ? people().size() + pick(static_cast<std::uint32_t>(crowd_))
                                                : pick(static_cast<std::uint32_t>(people().size()));
  while (!awake(who)) who = (who + 1) % residents();
  const bool listed = who >= people().size() || in_channels(people()[who]);
  const std::uint32_t mood = pick(100);
  State state = mood < 55             ? State::Available
                : mood < 80           ? State::Away
                : mood < 90 || listed ? State::InGame
                                      : State::Offline;
  if (state == states_[who]) state = state == State::Available ? State::InGame : State::Available;
  return presence(who, state);
}

std::string Simulation::name_of(std::size_t who) const { return who_is(who).name; }

std::optional<std::size_t> Simulation::resident_of_presence(std::uint32_t presence) const {
  for (std::size_t i = 0; i < residents(); ++i)
    if (presence_id(i) == presence) return i;
  return std::nullopt;
}

}  // namespace local_service
