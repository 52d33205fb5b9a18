// Friends, blocked accounts, presence and portraits over loopback: what the
// session makes of the server's friends, friends' toons, block pages,
// presence updates and profile reads, and the requests it sends for them.

#include <string>
#include <vector>

#include <fmt/format.h>

#include "error/try.hpp"
#include "loopback_session.hpp"
#include "responder.hpp"
#include "session_records.hpp"
#include "social_records.hpp"

namespace {

using chat::ChatEvent;
using chat::ChatFriend;
using chat::ImageTableEntry;
using chat::WhisperTarget;
using chat::session::LiveChat;
using chat_test::next_event;
using chat_test::text_of;
using native::model::FriendAccount;
using native::model::FriendCharacter;
using native::model::FriendOperation;
using native::model::ProfileAddress;
using peers::Delivery;
using peers::records::FriendRecord;

using Built = std::vector<error::Result<std::vector<std::uint8_t>>>;

// Builds an Add record that lists the friend under a character rather than an account, with the
// remaining fields left empty. Passing a profile is what makes the session read a portrait for
// that friend; without one no read goes out.
FriendRecord character(FriendCharacter who, std::string name, std::optional<ProfileAddress> profile = std::nullopt) {
  return {FriendOperation::Add, FriendRecord::Container::Character, who, std::move(name), {}, profile, {}, {}};
}

// The updates move into the step, because the page is built only when the script reaches it, after
// the caller's vector may be gone.
peers::PeerStep send_friends(std::vector<FriendRecord> updates) {
  return peers::send_records([updates = std::move(updates)](const native::protocol::Zo2NativeProtocol& p) {
    return Built{peers::records::friends_page(p, updates, true)};
  });
}

peers::PeerStep send_blocks(std::vector<peers::records::BlockRecord> entries) {
  return peers::send_records([entries = std::move(entries)](const native::protocol::Zo2NativeProtocol& p) {
    return Built{peers::records::account_blocks(p, entries, true)};
  });
}

// Returns the event's own list, or an empty one after a non-fatal failure when the event is of
// another kind. The result refers into the event, so a caller that passes a temporary has to copy
// the list in the same statement, as the tests below do.
const std::vector<ChatFriend>& friends_of(const ChatEvent& event) {
  // Static, so that the reference returned for a wrong event stays valid after the call.
  static const std::vector<ChatFriend> none;
  const auto* friends = event.as<ChatEvent::Friends>();
  EXPECT_NE(friends, nullptr) << text_of(event);
  return friends != nullptr ? friends->friends : none;
}

// Keeps the event's order, so comparisons against the result also check how the session arranges
// the accounts.
std::vector<std::string> blocked_names(const ChatEvent& event) {
  std::vector<std::string> out;
  const auto* blocked = event.as<ChatEvent::BlockedAccounts>();
  EXPECT_NE(blocked, nullptr) << text_of(event);
  if (blocked != nullptr) {
    for (const auto& account : blocked->accounts) out.push_back(account.name);
  }
  return out;
}

class LiveChatSocial : public chat_test::LoopbackSession {
 protected:
  LiveChatSocial() : responder(world()) {}

  // Static, since the constructor calls it to build the responder. The portrait block set here is
  // the one the session later shows as image table entry {6, 34}.
  static peers::ServerWorld world() {
    peers::ServerWorld w = peers::default_world();
    w.profile_block = peers::portrait_block(0x78d9b94a);
    return w;
  }

  peers::Responder responder;
};

TEST_F(LiveChatSocial, FriendsAndBlocksDuringEstablishment) {
  auto script = peers::chat_session_script(log, content);
  // The social pages arrive while establishment is still running, so their events must turn up in
  // the list that establish returns.
  script.insert_after("toon-select", "social", [](peers::PeerSession& p) -> error::Result<void> {
    // Each helper returns a step; calling it with the peer runs it at once, and TRY keeps the
    // block page from being sent if the friends page fails.
    TRY(send_friends({character({0x5332, 1, 1, 4242}, "Fenix")})(p));
    return send_blocks({{8, "Mengsk", peers::records::PersonName{"Arcturus", "Mengsk"}, 1}, {3, {}, {}, 0}})(p);
  });
  auto established = establish(std::move(script), chat::ChatChannel::Public{1033});
  ASSERT_TRUE(established) << established.error().message();
  const auto& events = established->events;
  const auto friends = std::find_if(events.begin(), events.end(),
                                    [](const ChatEvent& e) { return e.as<ChatEvent::Friends>() != nullptr; });
  ASSERT_NE(friends, events.end());
  // The character goes in as {0x5332, 1, 1, 4242} and comes out as {1, 0x5332, 1, 4242}, because
  // the two types order their fields differently. With no presence update received, the friend
  // counts as offline.
  const std::vector<ChatFriend> expected = {
      {"Fenix", std::nullopt, std::nullopt, WhisperTarget::ToonHandle{{1, 0x5332, 1, 4242}}, std::nullopt,
       chat::PresenceState::Offline, chat::PartnerKey::Character{{1, 0x5332, 1, 4242}}}};
  EXPECT_EQ(friends_of(*friends), expected);
  const auto blocked = std::find_if(events.begin(), events.end(),
                                    [](const ChatEvent& e) { return e.as<ChatEvent::BlockedAccounts>() != nullptr; });
  ASSERT_NE(blocked, events.end());
  // The page sends account 8 before account 3, yet 3 is expected first, so the list does not keep
  // arrival order. Account 3 has no name and is shown by its number.
  EXPECT_EQ(blocked_names(*blocked), (std::vector<std::string>{"Account #3", "Mengsk"}));
  EXPECT_EQ(blocked->as<ChatEvent::BlockedAccounts>()->accounts[1].full_name, "Arcturus Mengsk");
  EXPECT_TRUE(LiveChat::close(std::move(established->session)));
  expect_peer_done();
}

TEST_F(LiveChatSocial, FriendsToonsPresenceAndPortraits) {
  auto chat = start([&](peers::Script& s) {
    s.then("subscription", responder.answer(1, Delivery::Coalesced));
    // Artanis (account 5, with a profile), Fenix, a change to account 6 and
    // the removal of an unknown account 7.
    s.then("friends", responder.push({"friends"}, Delivery::Coalesced));
    // Three requests are due here: the toons of account 5, the toons of account 6 and the read of
    // Artanis's profile.
    s.then("toons-and-portrait", responder.answer(3, Delivery::OneWriteEach));
    s.then("friends-again", responder.push({"friends"}, Delivery::Coalesced));
    s.then("presence",
           peers::send_presence({{.local = 50, .account = 5, .in_game = true}, {.local = 8, .clan_tag = "XEL"}}, true));
    s.then("blocks", responder.push({"account-blocks"}, Delivery::Coalesced));
  });
  ASSERT_TRUE(chat);
  next_event(*chat);
  next_event(*chat);  // the user's own groups

  // The page: Artanis by account (no toon yet), Fenix by character; account
  // 6 has no name and is left out.
  auto list = friends_of(next_event(*chat));
  // Fatal on a mismatch, since the checks below index the list.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "Artanis#1");
  EXPECT_EQ(list[0].full_name, "Ar Tanis");
  EXPECT_EQ(list[0].note, "templar");
  // The whisper target follows what is known about the friend: first Account{5}, then a toon name
  // once the account's toons arrive, and finally Presence{50} when the friend comes online.
  EXPECT_EQ(list[0].target, WhisperTarget(WhisperTarget::Account{5}));
  EXPECT_EQ(list[1].target, WhisperTarget(WhisperTarget::ToonHandle{{1, 0x5332, 1, 4242}}));

  // Accounts 5 and 6 are asked for their toons, Artanis's profile for its portrait.
  list = friends_of(next_event(*chat));  // account 5's toons: Artanis, then Fenix of realm 2
  EXPECT_EQ(list[0].target, WhisperTarget(WhisperTarget::ToonName{{1, 0x5332, 2, "Fenix"}}))
      << "the account's last toon names it";
  friends_of(next_event(*chat));  // account 6's toon
  // A message that changes nothing visible still yields an Idle event. It has to be consumed, or
  // each later check would look at the wrong event.
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::Idle{14, 0})) << "the read's start";
  list = friends_of(next_event(*chat));
  EXPECT_EQ(list[0].avatar, (ImageTableEntry{6, 34})) << "the block's portrait";

  // The same page again asks for nothing more.
  friends_of(next_event(*chat));

  // Artanis comes online through account 5; alice (presence 8) gains a
  // clan tag: her channel's roster follows the pass's event.
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::Idle{4, 1})) << "the announcement";
  list = friends_of(next_event(*chat));
  EXPECT_EQ(list[0].presence_state, chat::PresenceState::InGame);
  EXPECT_EQ(list[0].target, WhisperTarget(WhisperTarget::Presence{50}));
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::Idle{4, 0})) << "an update without an account";
  const auto roster = next_event(*chat);
  // Fatal, because the loop below dereferences the roster.
  ASSERT_NE(roster.as<ChatEvent::Roster>(), nullptr) << text_of(roster);
  std::vector<std::string> names;
  for (const auto& user : roster.as<ChatEvent::Roster>()->members) names.push_back(user.visible_name());
  EXPECT_EQ(names, (std::vector<std::string>{"<XEL> alice", "Raynor"}));

  EXPECT_EQ(blocked_names(next_event(*chat)), (std::vector<std::string>{"Mengsk"}));
  ASSERT_TRUE(LiveChat::close(std::move(*chat)));
  expect_peer_done();

  const auto toons = responder.requests_named("friend-toons");
  // The friends page was pushed twice, but accounts 5 and 6 are each asked once, and the removal
  // of unknown account 7 asks for nothing.
  ASSERT_EQ(toons.size(), 2u) << "one request per account in the session";
  EXPECT_EQ(peers::friend_toons_account(toons[0].value), 5u);
  EXPECT_EQ(peers::friend_toons_account(toons[1].value), 6u);
  const auto reads = responder.requests_named("profile-read");
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].profile_read->request_id, 0u);
  EXPECT_EQ(reads[0].profile_read->label, 1u);
  EXPECT_EQ(reads[0].profile_read->id, 55u);
  EXPECT_EQ(reads[0].profile_read->path, std::vector<std::uint8_t>{0x14});
}

// Nine friends with profiles face a limit of eight open reads, so one waits in the queue until a
// read ends. An empty or failed read frees its place just as a finished one does.
TEST_F(LiveChatSocial, AtMostEightPortraitReadsAtATime) {
  // Read 0 ends empty, 1 never ends, 2 fails, the others hold a portrait.
  responder.row("profile-read").answer =
      [](const native::protocol::Zo2NativeProtocol& p, const peers::ServerWorld&, peers::ResponderState&,
         const peers::ClientRequest& request) -> error::Result<std::vector<peers::Bytes>> {
    namespace model = native::model;
    const std::uint32_t id = request.profile_read->request_id;
    std::vector<model::ProfileReadResult> results;
    switch (id) {
      // The first number of a start is how many blocks follow: 0 ends the read at once, 3 with no
      // block sent leaves it open, and 1 followed by one block completes it.
      case 0: results = {model::ProfileReadStart{0, 3}}; break;
      case 1: results = {model::ProfileReadStart{3, 3}}; break;
      case 2: results = {model::ProfileReadFailure{7}}; break;
      default: results = {model::ProfileReadStart{1, 3}, model::ProfileReadBlock{peers::portrait_block(0x000dd08f)}};
    }
    std::vector<peers::Bytes> out;
    // Each result becomes a record of its own, so a read with a portrait produces two events: Idle
    // for the start and a friends list for the block.
    for (const auto& result : results) {
      auto record = TRY(peers::records::profile_read_answer(p, id, result));
      out.push_back(std::move(record));
    }
    return out;
  };
  std::vector<FriendRecord> nine;
  for (std::uint32_t i = 0; i < 9; ++i) {
    // Friend i has profile id 100 + i, and reads go out in friend order, so request i always
    // belongs to profile 100 + i; request 8, for example, reads {2, 108}.
    nine.push_back(character({0x5332, 1, 1, 500 + i}, fmt::format("friend {}", i), ProfileAddress{2, 100 + i}));
  }
  auto chat = start([&](peers::Script& s) {
    s.then("subscription", responder.answer(1, Delivery::Coalesced));
    s.then("friends", send_friends(nine));
    s.then("eight", responder.answer(8, Delivery::Coalesced));
    // The ninth request leaves the session only after read 0 has ended, so it is answered in a
    // step of its own.
    s.then("ninth", responder.answer(1, Delivery::Coalesced));
  });
  ASSERT_TRUE(chat);
  next_event(*chat);
  next_event(*chat);
  friends_of(next_event(*chat));
  EXPECT_EQ(chat->presence().pending_reads().size(), 8u);
  EXPECT_EQ(chat->presence().profile_queue().size(), 1u);

  friends_of(next_event(*chat));  // read 0: an empty start ends it
  EXPECT_EQ(chat->presence().profile_queue().size(), 0u) << "the ninth went out";
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::Idle{14, 0})) << "read 1 waits for its blocks";
  friends_of(next_event(*chat));  // read 2 failed
  // Reads 3 to 7 give two events each, the start and then the block.
  for (int read = 3; read < 8; ++read) {
    EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::Idle{14, 0}));
    friends_of(next_event(*chat));
  }
  // Of requests 0 to 8, read 0 ended empty, read 2 failed and 3 to 7 completed, which leaves read
  // 1 and the late read 8.
  EXPECT_EQ(chat->presence().pending_reads(), (std::map<std::uint32_t, ProfileAddress>{{1, {2, 101}}, {8, {2, 108}}}));
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::Idle{14, 0}));
  const auto list = friends_of(next_event(*chat));  // read 8, of the ninth friend's profile
  EXPECT_EQ(chat->presence().pending_reads(), (std::map<std::uint32_t, ProfileAddress>{{1, {2, 101}}}))
      << "a read without its blocks keeps its place";
  ASSERT_EQ(list.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    // Friends 0, 1 and 2 match the empty, unfinished and failed reads and have no portrait;
    // friends 3 to 8 share the same block and so the same entry.
    const std::optional<ImageTableEntry> portrait =
        i < 3 ? std::nullopt : std::optional<ImageTableEntry>(ImageTableEntry{5, 8});
    EXPECT_EQ(list[i].avatar, portrait) << list[i].name;
  }
  // Eight entries for only six portraits: the reads that ended without one are remembered as well,
  // and just the open read 1 is absent.
  EXPECT_EQ(chat->presence().portrait_cache().size(), 8u);
  chat.reset();
  expect_peer_done();

  const auto reads = responder.requests_named("profile-read");
  ASSERT_EQ(reads.size(), 9u);
  for (std::uint32_t i = 0; i < 9; ++i) {
    // Ids count up from 0 and are not reused: the ninth read gets 8 although id 0 was free again.
    EXPECT_EQ(reads[i].profile_read->request_id, i);
    EXPECT_EQ(reads[i].profile_read->id, 100u + i);
  }
}

}  // namespace
