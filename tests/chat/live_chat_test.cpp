// The chat session against the fake chat server on loopback, through the
// encrypted stream: establishment, joins of the three channel kinds, member
// pages, a line with its local echo, leaving and the close.

#include <algorithm>
#include <string>
#include <vector>

#include "error/try.hpp"
#include "loopback_session.hpp"
#include "session_records.hpp"

namespace {

using chat::ChatChannel;
using chat::ChatEvent;
using chat::session::LiveChat;
using chat_test::next_event;
using chat_test::text_of;
using peers::member_join;
using peers::member_leave;

// Gives an empty list for an event that is not a roster, without reporting a failure itself;
// comparing it with a non-empty list then fails the test.
std::vector<std::string> visible_names(const ChatEvent& event) {
  std::vector<std::string> out;
  if (const auto* roster = event.as<ChatEvent::Roster>()) {
    for (const auto& user : roster->members) out.push_back(user.visible_name());
  }
  return out;
}

class LiveChatSession : public chat_test::LoopbackSession {};

TEST_F(LiveChatSession, RunsChannelsMembersAndMessagesOverTheEncryptedStream) {
  const auto toon = content.selected_handle;
  // The steps run in the order in which the calls below make the session write and read, so moving
  // a join, a send or a leave in the test means moving its step too.
  auto chat = start([&](peers::Script& s) {
    s.then("private-join", peers::expect_join(log));
    s.then("club-subscription", peers::expect_club_subscription(toon));
    // The server lists a member before it answers the join.
    s.then("early-page", peers::send_members(2, false, {member_join(200, "bob#42", 20)}));
    peers::records::JoinAnswer answer;
    // Index 2 and handle 201 tie the later steps together: the member pages and chat lines use
    // index 2, and handle 201 is the user's own member in that channel.
    answer.channel_index = 2;
    answer.member_handle = 201;
    s.then("private-answer", peers::send_join_answer(log, answer));
    s.then("private-listing", peers::send_members(2, true, {member_join(201, "Raynor#123", 21)}));
    // One page with a join and a leave, which the session turns into three events: MemberJoined,
    // MemberLeft and the resulting roster.
    s.then("private-changes", peers::send_members(2, false, {member_join(202, "cy", 22), member_leave(200)}));
    s.then("club-join", peers::answer_join(log, 3, 300));
    s.then("club-listing", peers::send_members(3, true, {member_join(300, "Raynor#123", 21)}));
    s.then("message", peers::expect_message(log));
    // The first line comes from handle 201, the user, and repeats what was sent; the second comes
    // from cy, handle 202. Only the second may appear as a new message.
    s.then("copy-and-reply", [](peers::PeerSession& p) -> error::Result<void> {
      TRY(peers::send_line(2, 201, "hello")(p));
      return peers::send_line(2, 202, "hi")(p);
    });
    s.then("leave", peers::expect_leave(log));
    s.then("closed", peers::expect_closed());
  });
  ASSERT_TRUE(chat);

  // Establishment: the conference page, the channel list, the join and the listing.
  ASSERT_EQ(first_events.size(), 4u);
  EXPECT_EQ(first_events[0], ChatEvent(ChatEvent::ConferenceDescriptions{{1033, 1034}, true}));
  EXPECT_EQ(first_events[1], ChatEvent(ChatEvent::Idle{5, 22}));
  EXPECT_EQ(first_events[2], ChatEvent(ChatEvent::ChannelJoined{ChatChannel::Public{1033}, 100, 0}));
  EXPECT_EQ(visible_names(first_events[3]), (std::vector<std::string>{"alice", "Raynor"}));
  EXPECT_TRUE(first_events[3].as<ChatEvent::Roster>()->complete);
  EXPECT_EQ(chat->selected_toon(), toon);

  ASSERT_TRUE(chat->join_channel(ChatChannel::Private{"Test"}));
  // The join is only sent at this point; it stays pending until the server's answer is read, which
  // is what empties the map further down.
  EXPECT_EQ(chat->pending_joins().size(), 1u);

  const auto early = next_event(*chat);  // sends the club subscription first
  EXPECT_EQ(visible_names(early), (std::vector<std::string>{"bob"}));
  // The early page was sent with its last-page flag false, so the roster stays incomplete until
  // the listing with the flag set arrives.
  EXPECT_FALSE(early.as<ChatEvent::Roster>()->complete);
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::ChannelJoined{ChatChannel::Private{"Test"}, 201, 2}));
  EXPECT_TRUE(chat->pending_joins().empty());
  const auto listed = next_event(*chat);
  EXPECT_EQ(visible_names(listed), (std::vector<std::string>{"bob", "Raynor"})) << "the early member stays";
  EXPECT_TRUE(listed.as<ChatEvent::Roster>()->complete);

  const auto joined = next_event(*chat);
  ASSERT_NE(joined.as<ChatEvent::MemberJoined>(), nullptr) << text_of(joined);
  EXPECT_EQ(joined.as<ChatEvent::MemberJoined>()->user.visible_name(), "cy");
  const auto left = next_event(*chat);
  ASSERT_NE(left.as<ChatEvent::MemberLeft>(), nullptr) << text_of(left);
  EXPECT_EQ(left.as<ChatEvent::MemberLeft>()->user.visible_name(), "bob");
  EXPECT_EQ(chat->queued_events(), 1u) << "the page's roster waits in the queue";
  // Here cy has handle 202 and Raynor 201, so the roster is not in handle order.
  EXPECT_EQ(visible_names(next_event(*chat)), (std::vector<std::string>{"cy", "Raynor"}));

  ASSERT_TRUE(chat->join_channel(ChatChannel::Club{42}));
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::ChannelJoined{ChatChannel::Club{42}, 300, 3}));
  EXPECT_EQ(visible_names(next_event(*chat)), (std::vector<std::string>{"Raynor"}));

  auto sent = chat->send_message(2, "hello");
  // The outer check is for a failed send, the inner one for a success value that is empty or
  // false.
  ASSERT_TRUE(sent && !*sent);
  // The echo is made by the session itself, with the user's own member as author, and comes before
  // the server's copy is reported.
  const auto echo = next_event(*chat);
  ASSERT_NE(echo.as<ChatEvent::Message>(), nullptr) << text_of(echo);
  EXPECT_EQ(echo.as<ChatEvent::Message>()->text, "hello");
  EXPECT_EQ(echo.as<ChatEvent::Message>()->author.visible_name(), "Raynor");
  EXPECT_EQ(echo.as<ChatEvent::Message>()->index, 2);
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::Idle{5, 11})) << "the server's copy is not shown again";
  const auto reply = next_event(*chat);
  ASSERT_NE(reply.as<ChatEvent::Message>(), nullptr) << text_of(reply);
  EXPECT_EQ(reply.as<ChatEvent::Message>()->author.visible_name(), "cy");

  ASSERT_TRUE(chat->leave_channel(3));
  // The channel is dropped as soon as the leave is sent; the script has no server answer for it.
  EXPECT_FALSE(chat->joined().contains(3));
  // The close has to come before the peer is checked, because the script's last step waits for the
  // connection to end.
  EXPECT_TRUE(LiveChat::close(std::move(*chat)));
  expect_peer_done();

  const auto joins = log->joins();
  // The count includes the public join made during establishment.
  ASSERT_EQ(joins.size(), 3u);
  EXPECT_EQ(joins[0].kind, peers::JoinRequest::Kind::Public);
  EXPECT_EQ(joins[0].number, 1033);
  EXPECT_EQ(joins[0].locale, 0x656E5553u);
  EXPECT_EQ(joins[1].kind, peers::JoinRequest::Kind::Private);
  EXPECT_EQ(joins[1].name, "Test");
  EXPECT_EQ(joins[2].kind, peers::JoinRequest::Kind::Club);
  EXPECT_EQ(joins[2].club_id, 42u);
  EXPECT_EQ(log->messages().size(), 1u);
  EXPECT_EQ(log->messages()[0].text, "hello");
  EXPECT_EQ(log->messages()[0].index, 2);
  // Closing the session sends no leave for the channels still joined, 0 and 2, so only the
  // explicit leave of 3 is logged.
  EXPECT_EQ(log->leaves(), std::vector<std::uint8_t>{3});
}

// A first join can fail at the server or before anything is sent. Either way the session reports
// JoinFailed and then joins public channel 1033, so establishment still succeeds.
TEST_F(LiveChatSession, AFirstChannelThatCannotBeJoinedGivesWayToTheChannel1033) {
  struct Case {
    const char* name;
    ChatChannel first;
    bool server_refuses;  // else the name cannot be sent at all
  };
  const Case cases[] = {
      {"refused", ChatChannel::Private{"x"}, true},
      {"name over the bound", ChatChannel::Private{std::string(32, 'n')}, false},
  };
  for (const auto& c : cases) {
    // Each case needs a new log, since the join counts below would otherwise include the case
    // before.
    log = std::make_shared<peers::ChatLog>();
    auto script = peers::chat_session_script(log, content);
    if (c.server_refuses) {
      // This one step plays both joins: it refuses the private one with reason 5, then accepts the
      // fallback with index 0 and handle 100, the values the ChannelJoined event is checked for.
      // The step holds its own pointer to this case's log.
      script.replace("first-join", [log = log](peers::PeerSession& p) -> error::Result<void> {
        TRY(peers::expect_join(log)(p));
        peers::records::JoinAnswer refusal;
        refusal.success = false;
        refusal.reason = 5;
        TRY(peers::send_join_answer(log, refusal)(p));
        return peers::answer_join(log, 0, 100)(p);
      });
    }
    auto established = establish(std::move(script), c.first);
    ASSERT_TRUE(established) << c.name << ": " << established.error().message();
    const auto& events = established->events;
    // A reason exists only when the server gave one; a name that could not be sent fails without
    // it.
    const std::optional<std::uint16_t> reason = c.server_refuses ? std::optional<std::uint16_t>(5) : std::nullopt;
    ASSERT_GE(events.size(), 2u) << c.name;
    const auto failed = std::find(events.begin(), events.end(), ChatEvent(ChatEvent::JoinFailed{c.first, reason}));
    const auto joined =
        std::find(events.begin(), events.end(), ChatEvent(ChatEvent::ChannelJoined{ChatChannel::Public{1033}, 100, 0}));
    EXPECT_NE(failed, events.end()) << c.name;
    // Comparing positions checks the order: the failure is reported ahead of the fallback's
    // success.
    EXPECT_LT(failed, joined) << c.name;
    // A refused join was sent and answered; a name the request cannot carry
    // never went out at all.
    const auto joins = log->joins();
    ASSERT_EQ(joins.size(), c.server_refuses ? 2u : 1u) << c.name;
    EXPECT_EQ(joins.back().kind, peers::JoinRequest::Kind::Public) << c.name;
    EXPECT_EQ(joins.back().number, 1033) << c.name;
    if (c.server_refuses) {
      // Every join carries a new token, so an answer to the refused request cannot be taken for an
      // answer to the fallback.
      EXPECT_NE(joins.front().token, joins.back().token) << c.name;
    }
    EXPECT_TRUE(LiveChat::close(std::move(established->session)));
    expect_peer_done();
  }
}

// Establishments that cannot succeed, each one script change.
TEST_F(LiveChatSession, EstablishmentFailures) {
  struct Case {
    const char* name;
    // The log is passed in because the table is built once, while the log is replaced for each
    // case.
    std::function<void(peers::Script&, std::shared_ptr<peers::ChatLog>)> change;
    const char* failure;
  };
  const Case cases[] = {
      {"1033 refused",
       [](peers::Script& s, std::shared_ptr<peers::ChatLog> log) {
         // The first channel is 1033 itself, so there is no further channel to fall back to and
         // the refusal ends establishment with the server's reason.
         s.cut_at("first-join", [log](peers::PeerSession& p) -> error::Result<void> {
           TRY(peers::expect_join(log)(p));
           peers::records::JoinAnswer refusal;
           refusal.success = false;
           refusal.reason = 5;
           return peers::send_join_answer(log, refusal)(p);
         });
       },
       "server rejected the request: Battle.net rejected the chat join: reason=Some(5)"},
      {"no toon",
       [](peers::Script& s, std::shared_ptr<peers::ChatLog>) {
         s.cut_at("toon-list", [](peers::PeerSession& p) {
           auto list = peers::records::toon_list(p.protocol(), {});
           // The result type is spelled out because the lambda declares none, and both of its
           // returns must have the same type.
           if (!list) return error::Result<void>(error::fail(list.error()));
           return p.send(std::move(*list));
         });
       },
       "native protocol error: the account has no selectable ZO2 toon"},
      {"joined before any toon list",
       [](peers::Script& s, std::shared_ptr<peers::ChatLog> log) {
         // The channel list and the last conference page come first: the
         // join goes out and is answered before any toon is selected.
         s.cut_at("toon-list", [](peers::PeerSession& p) {
           native::model::ConferenceDescriptions page;
           page.is_last = true;
           auto conferences = peers::records::conference_descriptions(p.protocol(), page);
           auto channels = peers::records::channel_list(p.protocol(), {});
           if (!conferences || !channels) return error::Result<void>(error::fail(error::Error::transport("build")));
           // Both records leave in one send, the conference page first. Together they are enough
           // for the session to send its join, although no toon list has come.
           conferences->insert(conferences->end(), channels->begin(), channels->end());
           return p.send(std::move(*conferences));
         });
         // Cutting at the toon list also removed the join steps after it, so they are added back
         // here.
         s.then("first-join", peers::answer_join(log, 0, 100));
         s.then("first-members", peers::send_members(0, true, {member_join(100, "Raynor")}));
       },
       "native protocol error: selected ZO2 toon omitted its realm"},
  };
  for (const auto& c : cases) {
    log = std::make_shared<peers::ChatLog>();
    auto script = peers::chat_session_script(log, content);
    // The change must follow the new log and script, since its steps keep the log they are given
    // and edit steps already in place.
    c.change(script, log);
    auto established = establish(std::move(script), ChatChannel::Public{1033});
    ASSERT_FALSE(established) << c.name;
    // The whole message is compared, prefix included, so rewording an error means changing this
    // table.
    EXPECT_EQ(established.error().message(), c.failure) << c.name;
    // The peer must have played its shortened script to the end, which shows that the session did
    // not give up before the intended step.
    expect_peer_done();
  }
}

}  // namespace
