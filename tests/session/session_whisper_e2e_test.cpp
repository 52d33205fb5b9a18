// Whispers end to end: to a friend, refused, echoed and answered.

#include "chat/reply_target.hpp"
#include "session_harness.hpp"

namespace session_test {
namespace {

class SessionWhispers : public SessionHarness {};

TEST_F(SessionWhispers, WhisperToAFriendWithItsEchoAndAnAnswer) {
  namespace model = native::model;
  // The server's echo and the answer name the friend's toon, which the
  // server names as hers when asked.
  world.whisperer = model::ToonFullName{1, 0x5332, 1, "Alice"};
  world.friend_toons = {{1001, 0x5332, std::nullopt, world.whisperer}};
  start();
  connect_through();
  chat_server().push(alice_as_friend());
  auto friends = next_chat<ChatEvent::Friends>();
  ASSERT_TRUE(friends) << seen_text();
  const chat::ChatFriend* alice = friend_named(*friends, "Alice#2");
  ASSERT_NE(alice, nullptr);

  // Only white space: refused with the bare reason, nothing sent.
  // The conversation is hers, as the window keys it.
  const chat::WhisperPartner her{alice->key, alice->name};
  send(ClientCommand::SendWhisper{her, " \t ", alice->target});
  auto refused = until([](const ClientEvent& e) { return e.as<ClientEvent::Notice>() != nullptr; });
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(refused.back().as<ClientEvent::Notice>()->text, "whisper body cannot be empty");

  send(ClientCommand::SendWhisper{her, "  hi Alice ", alice->target});
  auto mine = next_chat<ChatEvent::Whisper>();
  ASSERT_TRUE(mine) << seen_text();
  EXPECT_EQ(*mine, (ChatEvent::Whisper{her, "hi Alice", true}));
  // The server's copy of ours is matched and not shown again; her answer is.
  auto answer = next_chat<ChatEvent::Whisper>();
  ASSERT_TRUE(answer) << seen_text();
  EXPECT_EQ(answer->text, "hi Alice");
  EXPECT_FALSE(answer->outgoing);
  EXPECT_EQ(answer->partner.key, alice->key) << "her answer, from her character, is hers";
  EXPECT_EQ(answer->partner.name, "Alice#2");
  EXPECT_EQ(chat::reply_target(answer->partner, {}), alice->target) << "a reply goes to her";

  std::vector<peers::WhisperRequest> whispers;
  for (const auto& request : chat_server().requests()) {
    if (request.whisper) whispers.push_back(*request.whisper);
  }
  ASSERT_EQ(whispers.size(), 1u);
  EXPECT_EQ(whispers[0].tag, 0);  // to her presence
  EXPECT_EQ(whispers[0].id, 8u);
  EXPECT_EQ(whispers[0].text, "hi Alice");
  EXPECT_TRUE(chat_server().failures().empty());
}

}  // namespace
}  // namespace session_test
