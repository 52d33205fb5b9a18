// Groups over loopback: the user's own groups after the club subscription,
// invitations accepted and declined, searches described chunk by chunk,
// and the write errors that end the session where the stream is broken.

#include <sys/socket.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "error/try.hpp"
#include "loopback_session.hpp"
#include "responder.hpp"
#include "scoped_env.hpp"
#include "social_records.hpp"

namespace {

using chat::ChatEvent;
using chat::session::LiveChat;
using chat_test::next_event;
using chat_test::text_of;
using peers::Delivery;

// The parameters follow the order in which the tests read best, not that of the record, where
// is_private comes before member. Both are bool, so a swap would compile and only show as a failed
// comparison.
ChatEvent update(std::uint32_t id, std::string name, bool member, std::uint8_t kind, std::uint8_t category,
                 bool is_private) {
  return ChatEvent::GroupUpdate{std::move(name), id, is_private, member, kind, category};
}

class LiveChatGroups : public chat_test::LoopbackSession {
 protected:
  LiveChatGroups() : responder(world()) {}

  // The world adds group 11 and the groups 101 to 120 to the default one; group 12 is left out on
  // purpose of the invitation test, which needs an id the server cannot describe. The names are
  // padded to two digits, so "Group 1" finds exactly "Group 10" to "Group 19". Groups with an even
  // number are private.
  static peers::ServerWorld world() {
    peers::ServerWorld w = peers::default_world();
    w.known_clubs = {{11, "Korhal", 5, 6, false}};
    for (std::uint32_t i = 1; i <= 20; ++i) {
      w.known_clubs.push_back({100 + i, fmt::format("Group {:02}", i), 1, 1, i % 2 == 0});
    }
    return w;
  }

  peers::Responder responder;
};

peers::PeerStep send_invitation(std::uint32_t group, std::uint32_t program) {
  // The ids are captured by value because the step runs later, when this function has long
  // returned.
  return peers::send_records([=](const native::protocol::Zo2NativeProtocol& p) {
    return std::vector<error::Result<std::vector<std::uint8_t>>>{peers::records::club_invite(p, {group, program})};
  });
}

// An invitation is recorded, its group is asked about, and the user's answer takes it off the
// list. Accepting also makes the next idle pass subscribe again, so the last step of the script
// answers three requests: both invitation answers and that subscription.
TEST_F(LiveChatGroups, OwnGroupsInvitationsAnswersAndTheirSubscription) {
  auto chat = start([&](peers::Script& s) {
    s.then("subscription", responder.answer(1, Delivery::Coalesced));
    s.then("invitations", [](peers::PeerSession& p) -> error::Result<void> {
      TRY(send_invitation(11, 0x5332)(p));
      return send_invitation(12, 0x1234)(p);
    });
    s.then("invitation-infos", responder.answer(2, Delivery::OneWriteEach));
    s.then("answers-and-subscription", responder.answer(3, Delivery::Coalesced));
  });
  ASSERT_TRUE(chat);

  // The first idle pass subscribes; the server lists the user's groups.
  EXPECT_EQ(next_event(*chat), update(9, "Koprulu", true, 1, 2, false));
  EXPECT_EQ(next_event(*chat), update(10, "Mar Sara", true, 3, 4, true)) << "the second group was queued";

  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::GroupInvitation{11}));
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::GroupInvitation{12}));
  // The map keeps the program beside each group id because the answer has to send it back, as the
  // peer's records show at the end.
  EXPECT_EQ(chat->invitations(), (std::map<std::uint32_t, std::uint32_t>{{11, 0x5332}, {12, 0x1234}}));
  EXPECT_EQ(next_event(*chat), update(11, "Korhal", false, 5, 6, false)) << "described by its invitation's request";
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::Idle{13, 55})) << "the server knows nothing of group 12";

  auto accepted = chat->answer_group_invitation(11, true);
  // An answer has two layers: the outer result fails when the session is broken, and the inner
  // optional holds a refusal meant for the user. Success is an outer value with nothing inside.
  ASSERT_TRUE(accepted && !*accepted);
  auto again = chat->answer_group_invitation(11, true);
  ASSERT_TRUE(again && *again) << "a second answer is refused, not an error";
  EXPECT_EQ((*again)->message(), "native protocol error: that group invitation is no longer pending");
  auto declined = chat->answer_group_invitation(12, false);
  ASSERT_TRUE(declined && !*declined);
  EXPECT_TRUE(chat->invitations().empty());

  // The accepted answer subscribes again at the next idle pass.
  EXPECT_EQ(next_event(*chat), update(9, "Koprulu", true, 1, 2, false));
  EXPECT_EQ(next_event(*chat), update(10, "Mar Sara", true, 3, 4, true));
  ASSERT_TRUE(LiveChat::close(std::move(*chat)));
  expect_peer_done();

  // The request made for an invitation names one group and carries the group's id as its token
  // too. Requests made for a search carry token 0.
  const auto infos = responder.requests_named("club-info");
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(peers::club_info_token(infos[0].value), 11u);
  EXPECT_EQ(peers::club_info_ids(infos[0].value), std::vector<std::uint32_t>{11});
  EXPECT_EQ(peers::club_info_token(infos[1].value), 12u);
  const auto answers = responder.requests_named("invite-answer");
  ASSERT_EQ(answers.size(), 2u);
  // Action 1 is the accepted answer and action 2 the declined one.
  EXPECT_EQ(answers[0].invite_answer->action, 1);
  EXPECT_EQ(answers[0].invite_answer->club_id, 11u);
  EXPECT_EQ(answers[0].invite_answer->program, 0x5332u);
  EXPECT_EQ(answers[1].invite_answer->action, 2);
  EXPECT_EQ(answers[1].invite_answer->club_id, 12u);
  EXPECT_EQ(answers[1].invite_answer->program, 0x1234u);
  EXPECT_EQ(responder.requests_named("club-subscribe").size(), 2u) << "declining does not subscribe";
}

TEST_F(LiveChatGroups, RouteTracesNameEachInvitation) {
  native_test::ScopedEnv routes("ZO2_TRACE_NATIVE_ROUTES", "");
  auto chat = start([&](peers::Script& s) {
    s.then("subscription", responder.answer(1, Delivery::Coalesced));
    s.then("invitation", send_invitation(11, 0x5332));
    // The invitation makes the client ask about group 11. The test does not read the reply, but
    // the request still has to be taken up for the script to finish.
    s.then("invitation-info", responder.answer(1, Delivery::Coalesced));
  });
  ASSERT_TRUE(chat);
  ::testing::internal::CaptureStderr();
  // The first two events are the user's own groups. The invitation comes third, so the capture has
  // to span all three passes, and the check looks for its line among whatever else was traced.
  next_event(*chat);
  next_event(*chat);
  const ChatEvent invited = next_event(*chat);
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(invited, ChatEvent(ChatEvent::GroupInvitation{11}));
  EXPECT_THAT(lines, ::testing::HasSubstr("club-invite group_id=11\n"));
  ASSERT_TRUE(LiveChat::close(std::move(*chat)));
  expect_peer_done();
}

// Twenty results are split into requests of 8, 8 and 4 ids. The first goes out with the results,
// and the others wait in club_info_chunks() until the one before is answered.
TEST_F(LiveChatGroups, SearchResultsAreDescribedEightAtATime) {
  auto chat = start([&](peers::Script& s) {
    s.then("subscription", responder.answer(1, Delivery::Coalesced));
    s.then("search", responder.answer(1, Delivery::Coalesced));
    s.then("chunks", responder.answer(3, Delivery::SplitEach));
    // Three more searches are made below, but only two reach the peer because the one of 65 bytes
    // is not sent.
    s.then("searches", responder.answer(2, Delivery::Coalesced));
    s.then("closed", peers::expect_closed());
  });
  ASSERT_TRUE(chat);
  next_event(*chat);
  next_event(*chat);  // the user's own groups

  ASSERT_TRUE(chat->search_groups("Group"));
  std::vector<std::uint32_t> all;
  for (std::uint32_t i = 1; i <= 20; ++i) all.push_back(100 + i);
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::GroupSearchResults{all}));
  EXPECT_EQ(chat->club_info_chunks().size(), 2u) << "the first chunk was asked about";
  for (std::uint32_t i = 1; i <= 20; ++i) {
    // The updates arrive in the order of the ids, across the borders of the chunks.
    EXPECT_EQ(next_event(*chat), update(100 + i, fmt::format("Group {:02}", i), false, 1, 1, i % 2 == 0));
  }
  EXPECT_TRUE(chat->club_info_chunks().empty());

  // A search the request cannot carry (over 64 bytes) goes nowhere; one
  // that matches nothing asks about nothing.
  ASSERT_TRUE(chat->search_groups(std::string(65, 'G')));
  // The leading space is kept, so this text matches none of the names and its result is empty like
  // that of "nothing".
  ASSERT_TRUE(chat->search_groups(" Group 1"));
  ASSERT_TRUE(chat->search_groups("nothing"));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::GroupSearchResults{{}}));
  ASSERT_TRUE(LiveChat::close(std::move(*chat)));
  expect_peer_done();

  const auto searches = responder.requests_named("club-search");
  ASSERT_EQ(searches.size(), 3u);
  EXPECT_EQ(peers::club_search_text(searches[0].value), "Group");
  EXPECT_EQ(peers::club_search_token(searches[0].value), 0u);
  EXPECT_EQ(peers::club_search_text(searches[1].value), " Group 1") << "sent as given";
  const auto infos = responder.requests_named("club-info");
  // There are still only the three requests of the first search: empty results add none.
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(peers::club_info_ids(infos[0].value), std::vector<std::uint32_t>(all.begin(), all.begin() + 8));
  EXPECT_EQ(peers::club_info_ids(infos[1].value), std::vector<std::uint32_t>(all.begin() + 8, all.begin() + 16));
  EXPECT_EQ(peers::club_info_ids(infos[2].value), std::vector<std::uint32_t>(all.begin() + 16, all.end()));
  EXPECT_EQ(peers::club_info_token(infos[2].value), 0u);
}

// The second search is sent while the first one's chunks are still being worked through. The
// answer to chunk 101 to 108 sends out 109 to 116 and leaves 117 to 120 waiting. Then the new
// results, 110 to 119, drop that rest, ask about 110 to 117 and leave 118 and 119.
TEST_F(LiveChatGroups, ANewSearchDropsTheChunksLeftOfTheLastOne) {
  auto chat = start([&](peers::Script& s) {
    s.then("subscription", responder.answer(1, Delivery::Coalesced));
    s.then("search", responder.answer(1, Delivery::Coalesced));
    // The first chunk's request, then the second search: answered in that order.
    s.then("first-chunk-and-search", responder.answer(2, Delivery::Coalesced));
    s.then("chunks", responder.answer(2, Delivery::Coalesced));
  });
  ASSERT_TRUE(chat);
  next_event(*chat);
  next_event(*chat);
  ASSERT_TRUE(chat->search_groups("Group"));
  EXPECT_NE(next_event(*chat).as<ChatEvent::GroupSearchResults>(), nullptr);
  ASSERT_TRUE(chat->search_groups("Group 1"));  // Group 10 to 19
  for (int i = 0; i < 8; ++i) EXPECT_NE(next_event(*chat).as<ChatEvent::GroupUpdate>(), nullptr);
  const auto second = next_event(*chat);
  ASSERT_NE(second.as<ChatEvent::GroupSearchResults>(), nullptr) << text_of(second);
  EXPECT_EQ(second.as<ChatEvent::GroupSearchResults>()->group_ids.size(), 10u);
  EXPECT_EQ(chat->club_info_chunks(), (std::deque<std::vector<std::uint32_t>>{{118, 119}}))
      << "only the second search's last chunk is left; the first one's third is gone";
  // These are the replies to both requests under way: 109 to 116 of the first search, which had
  // already been sent and is still answered, then 110 to 117 of the second.
  for (int i = 0; i < 8 + 8; ++i) EXPECT_NE(next_event(*chat).as<ChatEvent::GroupUpdate>(), nullptr);
  chat.reset();
  expect_peer_done();

  const auto infos = responder.requests_named("club-info");
  // The script ends after three of these requests, so one for 118 and 119 is not among them.
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(peers::club_info_ids(infos[1].value).front(), 109u) << "the first search's second chunk";
  EXPECT_EQ(peers::club_info_ids(infos[2].value).front(), 110u) << "the second search's first chunk";
}

// A failed write may have left part of a record on the encrypted stream:
// every later record would be misread, so these end the session.
TEST_F(LiveChatGroups, WriteErrorsOfGroupRequestsEndTheSession) {
  auto chat = start([&](peers::Script& s) {
    s.then("subscription", responder.answer(1, Delivery::Coalesced));
    s.then("invitations", [](peers::PeerSession& p) -> error::Result<void> {
      TRY(send_invitation(11, 1)(p));
      return send_invitation(12, 2)(p);
    });
    s.then("info", responder.answer(1, Delivery::Coalesced));
  });
  ASSERT_TRUE(chat);
  next_event(*chat);
  next_event(*chat);
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::GroupInvitation{11}));
  // Only the sending side is shut down. Reading still works, so the second invitation arrives, and
  // the request about its group is the first write to fail. The cast reaches the socket behind the
  // general link.
  ASSERT_EQ(::shutdown(static_cast<chat::session::ConnectionLink&>(chat->link()).connection().socket().fd(), SHUT_WR),
            0);

  auto invited = chat->receive();
  ASSERT_FALSE(invited) << text_of(*invited);
  EXPECT_TRUE(invited.error().is(error::ErrorKind::Io)) << invited.error().message();
  // The invitation is entered before its request is written, so it stays listed although the pass
  // failed.
  EXPECT_TRUE(chat->invitations().contains(12)) << "the invitation itself was recorded";

  // The failure is in the outer result here. A refusal would be an outer success with a message
  // inside, and the caller would take the session for usable.
  auto answer = chat->answer_group_invitation(11, true);
  ASSERT_FALSE(answer) << "not a refusal for the user";
  EXPECT_TRUE(answer.error().is(error::ErrorKind::Io));
  auto search = chat->search_groups("Group");
  ASSERT_FALSE(search);
  EXPECT_TRUE(search.error().is(error::ErrorKind::Io));
  chat.reset();
  expect_peer_done();
}

}  // namespace
