// Member pages and the roster: what a page does to the member map, which
// events it announces, and the roster's order.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chat/session/roster.hpp"

namespace {

using chat::ChatEvent;
using chat::session::ChannelMember;
using native::model::ChatMembership;
using native::model::MembershipChange;
using native::model::MembershipKind;

MembershipChange join(std::uint32_t handle, std::optional<std::string> name,
                      std::optional<std::uint32_t> presence = std::nullopt) {
  MembershipChange change;
  change.kind = MembershipKind::Join;
  change.member_handle = handle;
  change.display_name = std::move(name);
  change.presence_id = presence;
  return change;
}

MembershipChange leave(std::uint32_t handle) {
  MembershipChange change;
  change.kind = MembershipKind::Leave;
  change.member_handle = handle;
  return change;
}

// A status change carries no presence here, and a nullopt name means that the change names
// nothing, not that the name is to be cleared.
MembershipChange status(std::uint32_t handle, std::optional<std::string> name) {
  MembershipChange change;
  change.kind = MembershipKind::Status;
  change.member_handle = handle;
  change.display_name = std::move(name);
  return change;
}

// Every page is for channel index 3, the number the tests then expect in the roster and in the
// announced events.
ChatMembership page(std::vector<MembershipChange> changes) { return ChatMembership{3, false, std::move(changes)}; }

std::vector<std::string> names(const ChatEvent::Roster& roster) {
  std::vector<std::string> out;
  for (const auto& user : roster.members) out.push_back(user.visible_name());
  return out;
}

// Handle 7 joined without a name. It is shown as "User 7" but comes ahead of "alice", so its place
// does not follow from the shown text, which would put it between "Bob" and "Zed".
TEST(Roster, SortsByLowerCasedNameThenHandle) {
  chat::session::MemberMap members;
  std::vector<ChatEvent> events;
  chat::session::apply_membership_page(members,
                                       page({join(5, "alice"), join(9, "Bob"), join(3, "bob"), join(7, std::nullopt),
                                             join(4, "Émile"), join(6, "Zed"), join(8, "éclair")}),
                                       false, events);
  const auto roster = chat::session::roster_snapshot(members, 3, true);
  // Unicode lower case, compared as bytes: "é" (C3 A9) sorts after every ASCII letter.
  EXPECT_EQ(names(roster), (std::vector<std::string>{"User 7", "alice", "bob", "Bob", "Zed", "éclair", "Émile"}));
  // "Bob" and "bob" are equal in lower case, so the handle decides: 3 comes before 9 although 9
  // joined first in the page.
  EXPECT_EQ(roster.members[2].id, 3u);
  EXPECT_TRUE(roster.complete);
  EXPECT_EQ(roster.index, 3);
  EXPECT_TRUE(events.empty()) << "no announcements while not notifying";
}

TEST(Roster, AnnouncesJoinsAndLeavesWhenNotifying) {
  chat::session::MemberMap members;
  std::vector<ChatEvent> ignored;
  chat::session::apply_membership_page(members, page({join(1, "Ann#12", 40)}), false, ignored);
  // Member pages carry neither a clan tag nor a state, so both are set by hand, to be found again
  // in the leave event.
  members[1].clan_tag = "TAG";
  members[1].presence_state = chat::PresenceState::Available;

  std::vector<ChatEvent> events;
  chat::session::apply_membership_page(members, page({join(2, "Cy", 41), leave(1), leave(99)}), true, events);
  // Each change gives one event, in page order: the join of 2, the leave of 1, and the leave of
  // 99, which never joined.
  ASSERT_EQ(events.size(), 3u);
  const auto* joined = events[0].as<ChatEvent::MemberJoined>();
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(joined->user, (chat::ChatUser{"Cy", std::nullopt, 41, 2, std::nullopt, chat::PresenceState::Unknown}));
  EXPECT_EQ(joined->index, 3);
  const auto* left = events[1].as<ChatEvent::MemberLeft>();
  ASSERT_NE(left, nullptr);
  // The visible name puts the clan tag in front and drops the discriminator, so "Ann#12" is shown
  // as "Ann". The event must take its copy of the member before the member is erased.
  EXPECT_EQ(left->user.visible_name(), "<TAG> Ann") << "a leave carries what was known";
  EXPECT_EQ(left->user.presence_state, chat::PresenceState::Available);
  const auto* unknown = events[2].as<ChatEvent::MemberLeft>();
  ASSERT_NE(unknown, nullptr);
  // A leave for a handle that is not in the map is still announced, with a user made from the
  // handle alone.
  EXPECT_EQ(unknown->user, chat::bare_user(99));
  EXPECT_EQ(members.size(), 1u);
}

TEST(Roster, ARepeatedJoinResetsAndStatusOnlyRenames) {
  chat::session::MemberMap members;
  std::vector<ChatEvent> events;
  chat::session::apply_membership_page(members, page({join(1, "Ann", 40)}), false, events);
  members[1].clan_tag = "TAG";
  members[1].avatar = chat::ImageTableEntry{2, 3};
  members[1].presence_state = chat::PresenceState::InGame;

  // The second status has no name and must leave "Anna" in place; the tag, avatar and state set
  // above must outlast both.
  chat::session::apply_membership_page(members, page({status(1, "Anna"), status(1, std::nullopt)}), true, events);
  EXPECT_TRUE(events.empty()) << "a status change is never announced";
  EXPECT_EQ(members[1].user(1),
            (chat::ChatUser{"Anna", "TAG", 40, 1, chat::ImageTableEntry{2, 3}, chat::PresenceState::InGame}));

  // A join for a handle already present starts the member afresh: the tag, avatar and state
  // belonged to the old presence 40 and must not be carried over to 42.
  chat::session::apply_membership_page(members, page({join(1, "Ann", 42)}), false, events);
  EXPECT_EQ(members[1].user(1),
            (chat::ChatUser{"Ann", std::nullopt, 42, 1, std::nullopt, chat::PresenceState::Unknown}));

  chat::session::apply_membership_page(members, page({status(8, "Late")}), false, events);
  EXPECT_EQ(members[8].user(8),
            (chat::ChatUser{"Late", std::nullopt, std::nullopt, 8, std::nullopt, chat::PresenceState::Unknown}))
      << "a status change for an unknown handle makes the member";
}

// A channel's kept order against a roster sorted from nothing, snapshot
// after snapshot, while members join, leave, are renamed (also to a name
// that differs only in case, or to none) and change only their presence,
// which moves nobody.
TEST(Roster, AKeptOrderGivesWhatSortingEverythingGives) {
  chat::session::MemberMap members;
  // Lives across the whole loop, since what is tested is the order carried from one snapshot to
  // the next; a fresh one at each step would only test plain sorting.
  chat::session::RosterOrder order;
  // Holds the awkward neighbours: names equal but for case, with ASCII and with accented letters,
  // an empty name, and no name at all.
  const std::vector<std::optional<std::string>> names{"ann", "Ann", "bob", "Émile", "éclair", std::nullopt, "", "zed"};
  std::uint64_t state = 1234;
  // Unsigned arithmetic wraps at 2^64, and the seed is fixed, so every run draws the same numbers
  // and a failing step can be reached again.
  auto next = [&] { return state = state * 6364136223846793005ull + 1442695040888963407ull; };
  for (int step = 0; step < 3000; ++step) {
    const std::uint64_t r = next();
    // Only 60 handles, so joins often hit a present member and leaves often find one. Operation,
    // handle, name and state come from different bits of the same draw, and the lowest bits, which
    // repeat soonest in such a generator, are not used.
    const auto handle = static_cast<std::uint32_t>((r >> 20) % 60);
    const auto& name = names[(r >> 40) % names.size()];
    std::vector<ChatEvent> events;
    switch ((r >> 8) % 5) {
      case 0: chat::session::apply_membership_page(members, page({join(handle, name, handle)}), false, events); break;
      case 1: chat::session::apply_membership_page(members, page({leave(handle)}), false, events); break;
      case 2:
        // Renames directly in the map, because a status change without a name keeps the old one
        // and so could never take a name away.
        if (auto found = members.find(handle); found != members.end()) found->second.display_name = name;
        break;
      default:  // presence only, for every member
        for (auto& [h, member] : members) member.presence_state = chat::PresenceState((r >> 50) % 4);
        break;
    }
    // Three steps pass between snapshots, so the kept order has to absorb several changes at once.
    if (step % 3 != 0) continue;
    const auto kept = chat::session::roster_snapshot(members, order, 3, true);
    const auto sorted = chat::session::roster_snapshot(members, 3, true);
    ASSERT_EQ(kept.members, sorted.members) << "at step " << step;
    // Members that left must also leave the kept order, or it would grow with every join.
    ASSERT_EQ(order.entries.size(), members.size());
  }
}

}  // namespace

namespace {

// The member map against a std::map under a long mixed run of joins,
// renames and leaves: handles in runs (as a server hands them out) and
// scattered, so probes collide, wrap round the table and are closed again
// by erasing; the table grows several times.
TEST(MemberMap, KeepsEveryMemberThroughJoinsRenamesAndLeaves) {
  chat::session::MemberMap members;
  std::map<std::uint32_t, std::string> expected;
  std::uint64_t state = 97364;
  auto next = [&] { return state = state * 6364136223846793005ull + 1442695040888963407ull; };
  for (int step = 0; step < 20000; ++step) {
    const std::uint64_t r = next();
    // About a third of the handles are scattered over 24 bits, up to 16777215; the rest fall in 0
    // to 2999, dense enough to be hit again and again.
    const std::uint32_t handle = (r >> 33) % 3 == 0 ? std::uint32_t(r >> 40) : std::uint32_t((r >> 20) % 3000);
    // The name is new at every step, so a value left over from an earlier write cannot pass for
    // the current one.
    const std::string name = "M" + std::to_string(step);
    switch ((r >> 8) % 4) {
      case 0:
      case 1: {
        ChannelMember member;
        member.display_name = name;
        members.insert_or_assign(handle, std::move(member));
        expected[handle] = name;
        break;
      }
      case 2:
        // Indexing makes the member when the handle is absent, just as std::map does, so both
        // sides gain the same entry.
        members[handle].display_name = name;
        expected[handle] = name;
        break;
      case 3:
        if (auto found = members.find(handle); found != members.end()) members.erase(found);
        expected.erase(handle);
        break;
    }
    // Comparing everything is slow, so it is done every 997 steps, and once more after the last
    // step, which is not a multiple of 997.
    if (step % 997 == 0 || step == 19999) {
      ASSERT_EQ(members.size(), expected.size()) << "at step " << step;
      std::map<std::uint32_t, std::string> seen;
      for (const auto& [h, m] : members) seen[h] = m.display_name.value_or("");
      ASSERT_EQ(seen, expected) << "at step " << step;
      // Iteration can reach an entry that probing cannot, for instance after a badly closed gap,
      // so each handle is also looked up.
      for (const auto& [h, name] : expected) {
        const auto found = members.find(h);
        ASSERT_NE(found, members.end()) << h;
        EXPECT_EQ(found->second.display_name, name);
      }
      // No draw can make this handle, as the largest has 24 bits, so the lookup must always miss.
      EXPECT_EQ(members.find(0xFFFFFFFFu), members.end());
    }
  }
  while (!members.empty()) members.erase(members.begin());
  // A table that has grown and been emptied again must still end a search for an absent handle.
  EXPECT_EQ(members.find(7), members.end());
}

}  // namespace
