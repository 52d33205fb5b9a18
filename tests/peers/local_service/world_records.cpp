#include "error/try.hpp"
#include "simulation.hpp"

#include <mutex>

#include <fmt/format.h>

#include "chat_records.hpp"
#include "chat_session_script.hpp"
#include "club_records.hpp"
#include "friend_records.hpp"
#include "residents.hpp"
#include "session_records.hpp"
#include "social_records.hpp"

// The world as the chat server's records: the world the server answers
// from, and the simulation's acts, presences, friends, blocks and floods as
// records to push.

namespace local_service {

namespace {

namespace model = native::model;
using peers::Bytes;
using Protocol = native::protocol::Zo2NativeProtocol;

// The user's own account, clear of everyone else's.
constexpr std::uint32_t kUserAccount = 1;

// Wraps one record builder as a push.
template <class Build>
peers::ChannelPushBuild one(Build build) {
  return [build = std::move(build)](const Protocol& p, const peers::ServerWorld&,
                                    std::uint8_t slot) -> error::Result<std::vector<Bytes>> {
    auto record = TRY(build(p, slot));
    return std::vector<Bytes>{std::move(record)};
  };
}

}  // namespace

peers::ServerWorld simulated_world(std::size_t crowd) {
  peers::ServerWorld world = peers::default_world();
  world.toons = {{"Raynor", 1}};
  // The public channels the program offers to join by name.
  world.conference_ids.clear();
  for (const PublicChannel& channel : public_channels()) world.conference_ids.push_back(channel.number);
  // Listed in every channel that has no members of its own.
  world.members.clear();
  for (std::size_t i = 0; i < kNamedMembers + crowd; ++i)
    world.members.push_back(entry_of(i < kNamedMembers ? i : people().size() + (i - kNamedMembers)));
  world.presence_fields = peers::presence_field_set();
  // The user, listed first in every channel joined, is about too.
  world.presence_update = peers::presence_update_of(
      {.local = world.local_presence, .account = kUserAccount, .toon = world.selected_handle});
  for (std::size_t i = 0; i < people().size() + crowd; ++i) {
    const Who w = who_is(i);
    if (i < people().size()) world.profile_blocks[*w.profile] = peers::portrait_block(people()[i].portrait);
    world.presence_toons[w.presence] = toon(w);
    world.toon_handles[toon(w)] = toon_handle(w);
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
    for (std::size_t i = 0; i < people().size(); ++i)
      if (people()[i].account == f.account)
        world.friend_toons.push_back({f.account, kProgram, model::ProfileAddress{1, f.profile}, toon(who_is(i))});
  }
  // Groups besides the user's own two and Korhal, to be invited to and
  // found by name.
  world.known_clubs.push_back({20, "Shakuras Nights", 1, 11, false});
  world.known_clubs.push_back({21, "Braxis Ladder League", 1, 10, false});
  world.known_clubs.push_back({22, "Moria Coaching", 1, 4, false});
  world.known_clubs.push_back({23, "Ulnar Barcraft", 1, 2, false});
  world.known_clubs.push_back({24, "Agria Casters", 1, 8, false});
  return world;
}

Push Simulation::push_of(const Act& act) const {
  switch (act.kind) {
    case Act::Kind::Line: {
      const std::uint32_t handle = who_is(act.who).handle;
      return {act.channel, one([handle, text = act.text](const Protocol& pr, std::uint8_t slot) {
                return peers::records::chat_message(pr, model::ChatMessage{slot, handle, text});
              })};
    }
    case Act::Kind::Leave:
    case Act::Kind::Return: {
      const Who w = who_is(act.who);
      const auto entry = act.kind == Act::Kind::Return ? peers::member_join(w.handle, w.name, w.presence)
                                                       : peers::member_leave(w.handle);
      return {act.channel, one([entry](const Protocol& pr, std::uint8_t slot) {
                return peers::records::membership(pr, slot, true, {entry});
              })};
    }
    case Act::Kind::Whisper: {
      const model::ChatWhisper whisper{toon(who_is(act.who)), act.text};
      return {std::nullopt,
              one([whisper](const Protocol& pr, std::uint8_t) { return peers::records::whisper(pr, whisper, false); })};
    }
    case Act::Kind::Presence: {
      const auto update = peers::presence_update_of(facts(who_is(act.who), act.state));
      return {std::nullopt,
              one([update](const Protocol& pr, std::uint8_t) { return peers::records::presence_update(pr, update); })};
    }
    case Act::Kind::Invitation: {
      const model::ClubInviteAction invite{act.group, kProgram};
      return {std::nullopt,
              one([invite](const Protocol& pr, std::uint8_t) { return peers::records::club_invite(pr, invite); })};
    }
    case Act::Kind::Block: {
      const Outcast& o = outcasts()[act.who];
      const peers::records::BlockRecord block{o.account, o.name, std::nullopt, 1};
      return {std::nullopt, one([block](const Protocol& pr, std::uint8_t) {
                return peers::records::account_blocks(pr, {block}, true);
              })};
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
    for (std::size_t i = 0; i < states.size(); ++i) {
      const auto update = peers::presence_update_of(facts(who_is(i), states[i]));
      records.push_back(TRY(peers::records::presence_update(p, update)));
    }
    return records;
  };
}

std::optional<peers::PushBuild> Simulation::blocks() const {
  if (kept_.blocked == 0) return std::nullopt;
  std::vector<peers::records::BlockRecord> list;
  for (const Outcast& o : outcasts().first(kept_.blocked)) list.push_back({o.account, o.name, std::nullopt, 1});
  return [list](const Protocol& p, const peers::ServerWorld&) -> error::Result<std::vector<Bytes>> {
    auto record = TRY(peers::records::account_blocks(p, list, true));
    return std::vector<Bytes>{std::move(record)};
  };
}

peers::PushBuild Simulation::flood(std::uint64_t first, std::size_t count, std::size_t channels, std::size_t crowd) {
  return [first, count, channels, crowd](const Protocol& p,
                                         const peers::ServerWorld&) -> error::Result<std::vector<Bytes>> {
    // A measurement must be limited by the client, not by the server
    // building records: the distinct lines are built once and sent again.
    // Every member listed in every channel speaks in turn, so that a large
    // roster is looked up all over rather than at a few hot entries.
    constexpr std::size_t kDistinct = 4096;
    static std::mutex mutex;
    static std::vector<Bytes> built;
    std::lock_guard lock(mutex);
    const std::size_t speakers = kNamedMembers + crowd;
    for (std::size_t i = built.size(); i < kDistinct; ++i) {
      const std::size_t speaker = (i * 7919) % speakers;
      const std::uint32_t handle =
          who_is(speaker < kNamedMembers ? speaker : people().size() + (speaker - kNamedMembers)).handle;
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
