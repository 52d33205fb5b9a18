// The chat session's rules over loopback with the test's clock: how join
// answers pair with outstanding joins and when joins expire, the local echo
// and its matching, refusals that keep the session, upkeep and close.

#include <sys/socket.h>

#include <cerrno>
#include <string>
#include <vector>

#include "error/try.hpp"
#include "loopback_session.hpp"

namespace {

using namespace std::chrono_literals;
using chat::ChatChannel;
using chat::ChatEvent;
using chat::session::LiveChat;
using chat_test::next_event;
using chat_test::text_of;
using peers::member_join;

class LiveChatRules : public chat_test::LoopbackSession {};

// First and Last pick among the joins of the case itself, Missing leaves the answer without a
// token, and Unknown sends 999, which is meant to match no join.
enum class AnswerToken { First, Last, Missing, Unknown };

// The wait moves only the test's clock, so a row takes no real time. The outcome holds either the
// event the pass must return or the text of the error that ends it.
struct PairingCase {
  const char* name;
  std::vector<ChatChannel> joins;
  std::chrono::milliseconds wait;  // between the joins and the answer
  bool success;
  AnswerToken token;
  std::optional<std::uint16_t> public_number;    // the answer's channel locator
  std::variant<ChatEvent, const char*> outcome;  // the pass's event, or its error
};

// A token that matches decides first. Without a match, a single outstanding join takes the answer;
// with two, nothing is guessed and the channel must come from the answer's own locator, which a
// success cannot do without. Joins expire at exactly 20 seconds: at 19.9 the answer still names
// channel "a", at 20 it names none, although the token is right.
TEST_F(LiveChatRules, JoinAnswersPairWithOutstandingJoins) {
  const ChatChannel a = ChatChannel::Private{"a"};
  const ChatChannel b = ChatChannel::Private{"b"};
  const PairingCase cases[] = {
      {"by token", {a, b}, 0ms, false, AnswerToken::First, {}, ChatEvent::JoinFailed{a, 7}},
      {"the only one, whatever the token", {a}, 0ms, false, AnswerToken::Unknown, {}, ChatEvent::JoinFailed{a, 7}},
      {"none of two without a token",
       {a, b},
       0ms,
       false,
       AnswerToken::Missing,
       {},
       ChatEvent::JoinFailed{std::nullopt, 7}},
      {"none of two: the public channel the answer names",
       {a, b},
       0ms,
       true,
       AnswerToken::Missing,
       77,
       ChatEvent::ChannelJoined{ChatChannel::Public{77}, 9, 4}},
      {"none of two and no locator",
       {a, b},
       0ms,
       true,
       AnswerToken::Missing,
       {},
       "native protocol error: chat join omitted its channel locator"},
      {"success by token", {a, b}, 0ms, true, AnswerToken::Last, {}, ChatEvent::ChannelJoined{b, 9, 4}},
      {"19.9 seconds old", {a}, 19900ms, false, AnswerToken::Last, {}, ChatEvent::JoinFailed{a, 7}},
      {"20 seconds old", {a}, 20000ms, false, AnswerToken::Last, {}, ChatEvent::JoinFailed{std::nullopt, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new log for each case keeps the joins of earlier cases out of the token lookup below.
    log = std::make_shared<peers::ChatLog>();
    auto chat = start([&](peers::Script& s) {
      for (std::size_t i = 0; i < c.joins.size(); ++i) s.then("join", peers::expect_join(log));
      // The first receive() sends the club subscription before it reads, so this step stands
      // between the joins and the answer.
      s.then("subscription", peers::expect_club_subscription(content.selected_handle));
      // The step runs after the lambda that registers it has returned, so it holds its own copies
      // of the case and of the log pointer.
      s.then("answer", [c, log = log](peers::PeerSession& p) -> error::Result<void> {
        peers::records::JoinAnswer answer;
        answer.success = c.success;
        answer.channel_index = 4;
        answer.member_handle = 9;
        answer.reason = 7;
        const auto joins = log->joins();
        switch (c.token) {
          // The log also holds the join of the first channel, made while the session started. With
          // joins a and b there are three entries, and 3 - 2 = 1 is the index of a.
          case AnswerToken::First: answer.token = joins[joins.size() - c.joins.size()].token; break;
          case AnswerToken::Last: answer.token = joins.back().token; break;
          case AnswerToken::Missing: break;
          case AnswerToken::Unknown: answer.token = 999; break;
        }
        if (c.public_number) {
          peers::records::ChannelLocator locator;
          locator.kind = peers::records::ChannelLocator::Kind::Public;
          locator.number = *c.public_number;
          answer.locator = locator;
        }
        return peers::send_join_answer(log, answer, false)(p);
      });
    });
    ASSERT_TRUE(chat);
    for (const auto& channel : c.joins) ASSERT_TRUE(chat->join_channel(channel));
    // The clock moves after the joins were sent and before the answer is read, so their age at the
    // match is exactly the wait.
    env->now += c.wait;
    auto event = chat->receive();
    if (const auto* expected = std::get_if<ChatEvent>(&c.outcome)) {
      ASSERT_TRUE(event) << event.error().message();
      EXPECT_EQ(*event, *expected) << text_of(*event);
    } else {
      ASSERT_FALSE(event) << text_of(*event);
      EXPECT_EQ(event.error().message(), std::get<const char*>(c.outcome));
    }
    chat.reset();
    expect_peer_done();
  }
}

TEST_F(LiveChatRules, JoinTokensAreRedrawnUntilUnused) {
  auto chat =
      start([&](peers::Script& s) { s.then("joins", peers::expect_join(log)).then("again", peers::expect_join(log)); });
  ASSERT_TRUE(chat);
  // The numbers are set after start(), so the first channel's join does not use them up. The first
  // join takes 5; the second draws 5 twice, finds it in use, and settles on 6.
  env->randoms = {5, 5, 5, 6};
  ASSERT_TRUE(chat->join_channel(ChatChannel::Public{1}));
  ASSERT_TRUE(chat->join_channel(ChatChannel::Public{2}));
  chat.reset();
  expect_peer_done();
  const auto joins = log->joins();
  ASSERT_EQ(joins.size(), 3u);  // the first channel's, then ours
  EXPECT_EQ(joins[1].token, 5u);
  EXPECT_EQ(joins[2].token, 6u);
}

TEST_F(LiveChatRules, RefusesWhatCannotBeSentAndGoesOn) {
  auto chat = start([&](peers::Script& s) {
    s.then("line", peers::expect_message(log));
    s.then("closed", peers::expect_closed());
  });
  ASSERT_TRUE(chat);
  // A private name over the bound: refused with an event, nothing written.
  const ChatChannel long_name = ChatChannel::Private{std::string(32, 'n')};
  // The call itself succeeds, since a bad name is no fault of the session. The refusal is queued
  // as an event, and it carries no reason code because no server gave one.
  ASSERT_TRUE(chat->join_channel(long_name));
  EXPECT_TRUE(chat->pending_joins().empty());
  // The script has no step for a club subscription, so the queued event must be handed out before
  // the pass writes anything.
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::JoinFailed{long_name, std::nullopt}));

  // A line over the bound: a refusal for the user, nothing written or queued.
  auto refused = chat->send_message(0, std::string(256, 'x'));
  ASSERT_TRUE(refused);
  // The refusal sits in the inner optional, as with a group invitation that is no longer pending:
  // the session goes on.
  ASSERT_TRUE(*refused);
  EXPECT_EQ((*refused)->message(), "native protocol error: generated native string exceeds its schema bound");
  EXPECT_EQ(chat->queued_events(), 0u);
  EXPECT_TRUE(chat->pending_echoes().empty());

  // Checks that are not about the text still end the session.
  auto not_joined = chat->send_message(5, "x");
  // This is an outer error, unlike the line that was too long. Nothing was written in either
  // check, so the connection is still in step and can carry the line sent below.
  ASSERT_FALSE(not_joined);
  EXPECT_EQ(not_joined.error().message(), "native protocol error: chat channel is not joined");
  auto leave = chat->leave_channel(5);
  ASSERT_FALSE(leave);
  EXPECT_EQ(leave.error().message(), "native protocol error: chat channel is not joined");

  auto sent = chat->send_message(0, std::string(255, 'y'));
  ASSERT_TRUE(sent && !*sent) << "the longest line goes out";
  ASSERT_TRUE(LiveChat::close(std::move(*chat)));
  expect_peer_done();
  // One message in the log confirms that neither the overlong line nor the one for channel 5 was
  // written.
  ASSERT_EQ(log->messages().size(), 1u);
  EXPECT_EQ(log->messages()[0].text.size(), 255u);
}

// A sent line is shown at once as a local event and remembered as a pending echo. When the
// server's copy arrives, the echo is used up and the pass returns Idle instead of showing the line
// twice. Member 100 is the user in slot 0 and member 500 the user in slot 2.
TEST_F(LiveChatRules, ServerCopiesMatchTheOldestPendingEchoWithinTenSeconds) {
  auto chat = start([&](peers::Script& s) {
    // The second channel is joined before the first receive(), so its answer comes ahead of the
    // subscription here.
    s.then("second-channel", peers::answer_join(log, 2, 500));
    s.then("subscription", peers::expect_club_subscription(content.selected_handle));
    s.then("second-listing", peers::send_members(2, true, {member_join(500, "Raynor#123")}));
    // The page is marked as not the last one, so slot 3 has members but is not ready, and a line
    // sent there is refused.
    s.then("unready-page", peers::send_members(3, false, {member_join(600, "xy")}));
    for (int i = 0; i < 2; ++i) s.then("same", peers::expect_message(log));
    s.then("copies", [](peers::PeerSession& p) -> error::Result<void> {
      for (int i = 0; i < 2; ++i) {
        TRY(peers::send_line(0, 100, "same")(p));
      }
      return peers::send_line(0, 101, "same")(p);  // alice's line, not a copy
    });
    s.then("at-ten", peers::expect_message(log));
    s.then("at-ten-copy", peers::send_line(0, 100, "ten"));
    s.then("late", peers::expect_message(log));
    s.then("late-copy", peers::send_line(0, 100, "late"));
    for (int i = 0; i < 33; ++i) s.then("many", peers::expect_message(log));
    s.then("many-copies", [](peers::PeerSession& p) -> error::Result<void> {
      TRY(peers::send_line(0, 100, "m0")(p));
      return peers::send_line(0, 100, "m1")(p);
    });
    s.then("both-channels", peers::expect_message(log)).then("both", peers::expect_message(log));
    s.then("leave", peers::expect_leave(log));
    s.then("copies-after-leave", [](peers::PeerSession& p) -> error::Result<void> {
      TRY(peers::send_line(2, 500, "two")(p));
      return peers::send_line(0, 100, "zero")(p);
    });
  });
  ASSERT_TRUE(chat);
  ASSERT_TRUE(chat->join_channel(ChatChannel::Public{5}));
  EXPECT_NE(next_event(*chat).as<ChatEvent::ChannelJoined>(), nullptr);
  EXPECT_NE(next_event(*chat).as<ChatEvent::Roster>(), nullptr);
  EXPECT_NE(next_event(*chat).as<ChatEvent::Roster>(), nullptr);  // slot 3's first page

  auto not_ready = chat->send_message(3, "xy");
  ASSERT_FALSE(not_ready);
  EXPECT_EQ(not_ready.error().message(), "native protocol error: chat is not ready to send messages");

  // Two equal lines: each copy takes one echo, the oldest first.
  ASSERT_TRUE(chat->send_message(0, "same"));
  ASSERT_TRUE(chat->send_message(0, "same"));
  EXPECT_EQ(chat->pending_echoes().size(), 2u);
  // The local events are already queued and come out before anything is read from the peer.
  for (int i = 0; i < 2; ++i) EXPECT_NE(next_event(*chat).as<ChatEvent::Message>(), nullptr) << "local echo";
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::Idle{5, 11}));
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::Idle{5, 11}));
  EXPECT_TRUE(chat->pending_echoes().empty());
  const auto alice = next_event(*chat);
  // The text is the same, but member 101 wrote it. A match by text alone would hide what other
  // people say.
  ASSERT_NE(alice.as<ChatEvent::Message>(), nullptr) << "another member's equal line is shown";
  EXPECT_EQ(alice.as<ChatEvent::Message>()->author.visible_name(), "alice");

  // Exactly ten seconds still matches; ten and a half do not.
  ASSERT_TRUE(chat->send_message(0, "ten"));
  // This takes the local event off the queue, so the next pass is the one that reads the server's
  // copy.
  next_event(*chat);
  env->now += 10s;
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::Idle{5, 11}));
  ASSERT_TRUE(chat->send_message(0, "late"));
  next_event(*chat);
  // At 10.5 seconds the echo has expired, so the copy is shown as an ordinary line from the user,
  // and the expired entry is dropped in the same pass.
  env->now += 10500ms;
  const auto late = next_event(*chat);
  ASSERT_NE(late.as<ChatEvent::Message>(), nullptr) << text_of(late);
  EXPECT_EQ(late.as<ChatEvent::Message>()->author.visible_name(), "Raynor");
  EXPECT_TRUE(chat->pending_echoes().empty());

  // A 33rd line pushes the first one out.
  for (int i = 0; i < 33; ++i) ASSERT_TRUE(chat->send_message(0, "m" + std::to_string(i)));
  // The list is full with the lines m1 to m32, the bound being one less than the 33 lines sent.
  EXPECT_EQ(chat->pending_echoes().size(), LiveChat::kMaxPendingEchoes);
  // All 33 local events are still there: the bound limits the remembered echoes, not the queued
  // events.
  for (int i = 0; i < 33; ++i) next_event(*chat);
  EXPECT_NE(next_event(*chat).as<ChatEvent::Message>(), nullptr) << "m0 is shown again";
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::Idle{5, 11})) << "m1 is still matched";

  // Leaving a channel drops its echoes only.
  env->now += 11s;  // let the rest of the m-lines expire at the next copy
  // Both lines are sent before the channel is left, so one echo is pending in each slot when slot
  // 2 goes.
  ASSERT_TRUE(chat->send_message(2, "two"));
  ASSERT_TRUE(chat->send_message(0, "zero"));
  next_event(*chat);
  next_event(*chat);
  ASSERT_TRUE(chat->leave_channel(2));
  const auto two = next_event(*chat);
  ASSERT_NE(two.as<ChatEvent::Message>(), nullptr) << text_of(two);
  // With the channel its member list has gone too, so the author is known by id alone and the name
  // "Raynor" no longer appears.
  EXPECT_EQ(two.as<ChatEvent::Message>()->author, chat::bare_user(500)) << "the channel is gone";
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::Idle{5, 11}));
  chat.reset();
  expect_peer_done();
}

// The clock has two sides here: wall gives the time sent in a ping, while the ages of joins and
// echoes in the tests above follow now.
TEST_F(LiveChatRules, UpkeepAndClose) {
  env->randoms = {77, 1};  // the first join's token, then the maintenance counter
  auto chat = start([&](peers::Script& s) {
    s.then("subscription", peers::expect_club_subscription(content.selected_handle));
    s.then("ping", peers::expect_ping(log)).then("ping-again", peers::expect_ping(log));
    s.then("maintenance", peers::expect_maintenance(log));
    s.then("maintenance-again", peers::expect_maintenance(log));
    s.then("closed", peers::expect_closed());
  });
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->maintenance_counter(), 1u);

  // A pass that finds nothing: the read error, and the club subscription
  // was sent once, before the read.
  ASSERT_TRUE(chat->link().set_read_timeout(50ms));
  // The second pass finds nothing either, and the script allows a single subscription, so a
  // repeated one would break the ping step that follows.
  for (int i = 0; i < 2; ++i) {
    auto idle = chat->receive();
    ASSERT_FALSE(idle);
    ASSERT_TRUE(idle.error().is(error::ErrorKind::Io));
    EXPECT_EQ(idle.error().io_failure()->os_error, EAGAIN);
  }

  env->wall = std::chrono::system_clock::time_point{};
  ASSERT_TRUE(chat->keep_alive());
  // Pings carry whole microseconds, cut and not rounded up: 1500001 nanoseconds are logged as
  // 1500.
  env->wall = std::chrono::system_clock::time_point{1500001ns};
  ASSERT_TRUE(chat->keep_alive());
  env->wall = std::chrono::system_clock::time_point{-1s};
  // The time is checked before the ping is written. The peer expects two pings and then
  // maintenance, so a third ping would break the script.
  auto before = chat->keep_alive();
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error().message(), "native protocol error: system clock is before the Unix epoch");

  ASSERT_TRUE(chat->maintain_transport());
  // One call writes two frames, numbered with the counter and the number below it, and lowers the
  // counter by two. It is unsigned and wraps: from 1 the frames are 1 and 0, and 1 - 2 becomes
  // 4294967295.
  EXPECT_EQ(chat->maintenance_counter(), 4294967295u);
  ASSERT_TRUE(chat->maintain_transport());
  EXPECT_EQ(chat->maintenance_counter(), 4294967293u);

  // A write that fails still lowers the counter, and nothing more is written.
  ASSERT_EQ(::shutdown(static_cast<chat::session::ConnectionLink&>(chat->link()).connection().socket().fd(), SHUT_WR),
            0);
  auto failed = chat->maintain_transport();
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is(error::ErrorKind::Io));
  // The counter went from 4294967293 to 4294967291 although the write failed, so those numbers are
  // not used again.
  EXPECT_EQ(chat->maintenance_counter(), 4294967291u);
  (void)LiveChat::close(std::move(*chat));
  expect_peer_done();

  EXPECT_EQ(log->pings(), (std::vector<std::int64_t>{0, 1500}));
  // The four ids belong to the two calls that succeeded, two frames each. Nothing of the failed
  // call reached the peer.
  EXPECT_EQ(log->frame_ids(), (std::vector<std::uint32_t>{1, 0, 4294967295u, 4294967294u}));
}

}  // namespace
