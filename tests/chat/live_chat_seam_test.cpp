// The chat session's rules through its record seam: establishment, joins,
// echo matching and whisper resolution with records stated as decoded
// messages and the session's answers read as written records. No socket;
// the loopback tests run the same session end to end.

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/connection/session_loop.hpp"
#include "chat/chat_records_debug.hpp"
#include "chat/session/live_chat.hpp"
#include "peer_keys.hpp"
#include "scripted_link.hpp"
#include "social_records.hpp"
#include "test_schema.hpp"

namespace {

using namespace std::chrono_literals;
using chat::ChatChannel;
using chat::ChatEvent;
using chat::WhisperTarget;
using chat::session::LiveChat;
using chat_test::LinkScript;
using chat_test::ScriptedLink;
using native::model::IncomingKind;
using native::model::make_incoming;
using native::stream::Route;
namespace routes = native::stream::routes;

constexpr std::uint32_t kLocalMember = 100;

// A conversation the window keys by a character's full name.
chat::WhisperPartner toon_partner(const char* name) { return {chat::PartnerKey::Toon{{1, 0x5332, 1, name}}, name}; }
// A character the session cannot place, as a line from it names her: by
// her character, the one identity known of her.
chat::WhisperPartner unplaced(const native::model::ToonFullName& toon) {
  chat::WhisperPartner partner{chat::PartnerKey::Toon{toon}, toon.name};
  partner.identities = {partner.key};
  return partner;
}

native::model::MembershipChange joined_member(std::uint32_t handle, std::uint32_t presence, std::string name) {
  native::model::MembershipChange change;
  change.member_handle = handle;
  change.presence_id = presence;
  change.display_name = std::move(name);
  return change;
}

// A friends page that adds one account friend by her listed name.
native::model::FriendsPage account_friend(std::uint32_t account, const char* name) {
  native::model::FriendEntry entry;
  entry.identity = native::model::FriendAccount{account};
  entry.display_name = name;
  return {{{native::model::FriendOperation::Add, std::move(entry)}}, true};
}

class SessionSeam : public ::testing::Test {
 protected:
  // The records a server sends while a session establishes, joining the
  // first channel in slot 0 with the given answer.
  void script_establishment(native::model::ChatJoin answer) {
    script->push(routes::kCacheItems, make_incoming<IncomingKind::CacheStreamItems>());
    script->push(routes::kToonList,
                 make_incoming<IncomingKind::ToonList>(native::model::ToonList{{{"Raynor", 1}, {"Tychus", 2}}}));
    script->push(routes::kToonSelected, make_incoming<IncomingKind::ToonSelected>(
                                            native::model::ToonSelected{"Raynor", 1, {1, 0x5332, 1, 77}}));
    native::model::ConferenceDescriptions conferences;
    conferences.entries = {{1033, 0, false}, {1034, 1, false}};
    conferences.is_last = true;
    script->push(routes::kConferenceDescriptions,
                 make_incoming<IncomingKind::ConferenceDescriptions>(std::move(conferences)));
    script->push(routes::kChannelList, make_incoming<IncomingKind::ChannelList>());
    script->push(routes::kJoinAnswer, make_incoming<IncomingKind::ChatJoin>(answer));
  }

  static native::model::ChatJoin joined_answer(std::uint8_t slot) {
    native::model::ChatJoin answer;
    answer.success = true;
    answer.channel_index = slot;
    answer.member_handle = kLocalMember;
    return answer;
  }

  void push_members(std::uint8_t slot, bool end, std::vector<native::model::MembershipChange> changes) {
    native::model::ChatMembership page;
    page.channel_index = slot;
    page.end_of_initial = end;
    page.changes = std::move(changes);
    script->push(routes::kMembership, make_incoming<IncomingKind::ChatMembership>(std::move(page)));
  }

  error::Result<LiveChat::Established> establish(ChatChannel first = ChatChannel::Public{1033}) {
    chat::session::SessionEnvironment environment{[this] { return now; },
                                                  [] { return std::chrono::system_clock::time_point{}; },
                                                  [this] { return next_random++; }};
    return LiveChat::establish(std::make_unique<ScriptedLink>(script), protocol, std::move(first),
                               peers::test_settings(), std::move(environment));
  }

  // A session in slot 0 of the public channel 1033 with Artanis (presence
  // 301) and Fenix (302), and nothing written or queued yet.
  LiveChat started() {
    script_establishment(joined_answer(0));
    push_members(0, true,
                 {joined_member(kLocalMember, 7, "Raynor"), joined_member(201, 301, "Artanis"),
                  joined_member(202, 302, "Fenix")});
    auto established = establish();
    EXPECT_TRUE(established) << established.error().message();
    script->sent.clear();
    return std::move(established->session);
  }

  ChatEvent next(LiveChat& chat) {
    auto event = chat.receive();
    EXPECT_TRUE(event) << event.error().message();
    return event ? std::move(*event) : ChatEvent(ChatEvent::Idle{std::nullopt, 0});
  }

  const native::protocol::Zo2NativeProtocol protocol = native_test::generated_protocol();
  std::shared_ptr<LinkScript> script = std::make_shared<LinkScript>();
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  std::uint32_t next_random = 500;
};

TEST_F(SessionSeam, EstablishmentAsksInOrderAndEndsWithTheListing) {
  script_establishment(joined_answer(0));
  push_members(0, false, {joined_member(kLocalMember, 7, "Raynor")});
  push_members(0, true, {joined_member(201, 301, "Artanis")});
  auto established = establish();
  ASSERT_TRUE(established) << established.error().message();

  // The cache first, the selection on the toon list, the subscription and
  // the two lists once the selection is confirmed, the join once the
  // listing and the last conference page are in.
  EXPECT_EQ(script->take_routes(),
            (std::vector<Route>{routes::kCacheItems, routes::kToonSelect, routes::kStatisticsSubscribe,
                                routes::kEnumConferences, routes::kChannelListRequest, routes::kJoin}));
  const auto& events = established->events;
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].as<ChatEvent::ConferenceDescriptions>()->identifiers, (std::vector<std::uint32_t>{1033, 1034}));
  EXPECT_NE(events[1].as<ChatEvent::Idle>(), nullptr) << "the channel list only reports its route";
  EXPECT_EQ(*events[2].as<ChatEvent::ChannelJoined>(),
            (ChatEvent::ChannelJoined{ChatChannel::Public{1033}, kLocalMember, 0}));
  EXPECT_FALSE(events[3].as<ChatEvent::Roster>()->complete);
  EXPECT_TRUE(events[4].as<ChatEvent::Roster>()->complete);
  EXPECT_EQ(events[4].as<ChatEvent::Roster>()->members.size(), 2u);
  EXPECT_EQ(established->session.selected_toon(), (native::model::ToonHandle{1, 0x5332, 1, 77}));
  EXPECT_TRUE(script->incoming.empty());
}

TEST_F(SessionSeam, ARefusedFirstChannelFallsBackToThePublicOne) {
  native::model::ChatJoin refused;
  refused.reason = 5;
  script_establishment(refused);
  script->push(routes::kJoinAnswer, make_incoming<IncomingKind::ChatJoin>(joined_answer(1)));
  push_members(1, true, {joined_member(kLocalMember, 7, "Raynor")});
  auto established = establish(ChatChannel::Private{"secret"});
  ASSERT_TRUE(established) << established.error().message();
  const auto routes_written = script->take_routes();
  ASSERT_GE(routes_written.size(), 2u);
  EXPECT_EQ(routes_written[routes_written.size() - 2], routes::kJoin) << "the first channel's join";
  EXPECT_EQ(routes_written.back(), routes::kJoin) << "then the public channel's";
  const auto& events = established->events;
  EXPECT_EQ(*events[2].as<ChatEvent::JoinFailed>(), (ChatEvent::JoinFailed{ChatChannel::Private{"secret"}, 5}));
  EXPECT_EQ(*events[3].as<ChatEvent::ChannelJoined>(),
            (ChatEvent::ChannelJoined{ChatChannel::Public{1033}, kLocalMember, 1}));
}

TEST_F(SessionSeam, ARefusalOfThePublicChannelEndsEstablishment) {
  native::model::ChatJoin refused;
  refused.reason = 3;
  script_establishment(refused);
  auto established = establish();
  ASSERT_FALSE(established);
  EXPECT_EQ(established.error(), error::Error::server_rejected("Battle.net rejected the chat join: reason=Some(3)"));
}

TEST_F(SessionSeam, JoinAnswersFindTheirRequestByToken) {
  LiveChat chat = started();
  ASSERT_TRUE(chat.join_channel(ChatChannel::Public{1034}));  // token 500 + draws so far
  ASSERT_TRUE(chat.join_channel(ChatChannel::Club{9}));
  EXPECT_EQ(script->take_routes(), (std::vector<Route>{routes::kJoin, routes::kJoin}));
  ASSERT_EQ(chat.pending_joins().size(), 2u);
  const std::uint32_t club_token = std::prev(chat.pending_joins().end())->first;

  native::model::ChatJoin answer = joined_answer(2);
  answer.token = club_token;
  script->push(routes::kJoinAnswer, make_incoming<IncomingKind::ChatJoin>(answer));
  EXPECT_EQ(*next(chat).as<ChatEvent::ChannelJoined>(),
            (ChatEvent::ChannelJoined{ChatChannel::Club{9}, kLocalMember, 2}));

  // The one join left takes an answer without a token, even a refusal,
  // which has no follow-ups.
  native::model::ChatJoin refusal;
  refusal.reason = 7;
  script->push(routes::kJoinAnswer, make_incoming<IncomingKind::ChatJoin>(refusal));
  EXPECT_EQ(*next(chat).as<ChatEvent::JoinFailed>(), (ChatEvent::JoinFailed{ChatChannel::Public{1034}, 7}));
  EXPECT_TRUE(chat.pending_joins().empty());

  // A join unanswered for twenty seconds is forgotten.
  ASSERT_TRUE(chat.join_channel(ChatChannel::Public{1035}));
  now += 20s;
  chat.prune_expired();
  EXPECT_TRUE(chat.pending_joins().empty());
}

TEST_F(SessionSeam, MembersListedBeforeTheJoinAnswerStayWithTheChannel) {
  LiveChat chat = started();
  ASSERT_TRUE(chat.join_channel(ChatChannel::Public{1034}));
  // The server may list a slot's members before it answers the join.
  push_members(2, true, {joined_member(kLocalMember, 7, "Raynor"), joined_member(203, 303, "Karax")});
  ASSERT_NE(next(chat).as<ChatEvent::Roster>(), nullptr);
  EXPECT_FALSE(chat.joined().at(2).channel);
  EXPECT_FALSE(chat.send_message(2, "early")) << "no line before the answer names our member";

  script->push(routes::kJoinAnswer, make_incoming<IncomingKind::ChatJoin>(joined_answer(2)));
  EXPECT_EQ(*next(chat).as<ChatEvent::ChannelJoined>(),
            (ChatEvent::ChannelJoined{ChatChannel::Public{1034}, kLocalMember, 2}));
  const auto& entry = chat.joined().at(2);
  EXPECT_EQ(entry.members.size(), 2u);
  EXPECT_TRUE(entry.complete);
  EXPECT_TRUE(chat.send_message(2, "hi"));
}

TEST_F(SessionSeam, OwnLinesShowOnceAndTheServersCopyIsMatched) {
  LiveChat chat = started();
  ASSERT_TRUE(chat.send_message(0, "glhf"));
  EXPECT_EQ(script->take_routes(), (std::vector<Route>{routes::kChatMessage}));
  const auto local = next(chat);
  EXPECT_EQ(local.as<ChatEvent::Message>()->text, "glhf");
  EXPECT_EQ(local.as<ChatEvent::Message>()->author.name, "Raynor");

  struct Case {
    const char* what;
    native::model::ChatMessage line;
    bool shown;
  };
  const Case cases[] = {
      {"another member's same words", {0, 201, "glhf"}, true},
      {"our copy", {0, kLocalMember, "glhf"}, false},
      {"a second copy", {0, kLocalMember, "glhf"}, true},
  };
  for (const Case& c : cases) {
    script->push(routes::kChatMessage, make_incoming<IncomingKind::ChatMessage>(c.line));
    const auto event = next(chat);
    EXPECT_EQ(event.as<ChatEvent::Message>() != nullptr, c.shown) << c.what;
  }

  // A copy that comes after ten seconds is news.
  ASSERT_TRUE(chat.send_message(0, "late"));
  (void)next(chat);
  now += 11s;
  script->push(routes::kChatMessage,
               make_incoming<IncomingKind::ChatMessage>(native::model::ChatMessage{0, kLocalMember, "late"}));
  EXPECT_NE(next(chat).as<ChatEvent::Message>(), nullptr);
  EXPECT_TRUE(chat.pending_echoes().empty());
}

TEST_F(SessionSeam, AWhisperToAnUnknownAccountWaitsForItsPresence) {
  LiveChat chat = started();
  const chat::WhisperPartner artanis{chat::PartnerKey::Account{5}, "Artanis"};
  auto sent = chat.send_whisper(WhisperTarget::Account{5}, artanis, "  hello  ");
  ASSERT_TRUE(sent && !*sent);
  // Parked: the server is asked for the account's toons; the line shows as
  // sent at once.
  EXPECT_EQ(script->take_routes(), (std::vector<Route>{routes::kFriendToons}));
  ASSERT_EQ(chat.pending_whispers().size(), 1u);
  EXPECT_EQ(chat.pending_whispers().front().text, "hello");
  EXPECT_EQ(next(chat), ChatEvent(ChatEvent::Whisper{artanis, "hello", true}));

  // Presence names account 5 with the local presence id 301: the pass after
  // that record sends the whisper, and no second line shows.
  script->push(routes::kPresenceFields, make_incoming<IncomingKind::PresenceFields>(peers::presence_field_set()));
  script->push(routes::kPresenceUpdate,
               make_incoming<IncomingKind::PresenceUpdate>(peers::presence_update_of({.local = 301, .account = 5})));
  EXPECT_NE(next(chat).as<ChatEvent::Idle>(), nullptr);
  (void)next(chat);  // the presence update's own event
  const auto routes_written = script->take_routes();
  EXPECT_EQ(std::count(routes_written.begin(), routes_written.end(), routes::kWhisper), 1);
  while (chat.queued_events() > 0) EXPECT_EQ(next(chat).as<ChatEvent::Whisper>(), nullptr);
  EXPECT_TRUE(chat.pending_whispers().empty());
  EXPECT_EQ(chat.pending_whisper_echoes().size(), 1u) << "its copy is awaited";

  // The server's copy of it is matched and shown no more.
  script->push(routes::kWhisperEcho, make_incoming<IncomingKind::ChatWhisperEcho>(
                                         native::model::ChatWhisper{{1, 0x5332, 1, "Artanis#123"}, "hello"}));
  EXPECT_NE(next(chat).as<ChatEvent::Idle>(), nullptr);
}

TEST_F(SessionSeam, AWhisperIsFiledUnderWhoTheServerSaysItsCharacterIs) {
  using native::model::ChatWhisper;
  using native::model::ToonFullName;
  using native::model::ToonNameResolved;
  LiveChat chat = started();
  // The member Artanis (presence 301) plays the character of handle 4001
  // on account 77, as her presence says.
  const native::model::ToonHandle hers{1, 0x5332, 1, 4001};
  script->push(routes::kPresenceFields, make_incoming<IncomingKind::PresenceFields>(peers::presence_field_set()));
  script->push(routes::kPresenceUpdate, make_incoming<IncomingKind::PresenceUpdate>(
                                            peers::presence_update_of({.local = 301, .account = 77, .toon = hers})));
  while (chat.queued_events() > 0 || !script->incoming.empty()) (void)next(chat);
  (void)script->take_routes();
  const auto whisper = [&](const ToonFullName& from, const char* text) {
    script->push(routes::kWhisper, make_incoming<IncomingKind::ChatWhisper>(ChatWhisper{from, text}));
  };
  const auto whisper_event = [&] {
    const ChatEvent event = next(chat);
    EXPECT_NE(event.as<ChatEvent::Whisper>(), nullptr) << native::model::debug_text(event);
    return event.as<ChatEvent::Whisper>() ? *event.as<ChatEvent::Whisper>() : ChatEvent::Whisper{};
  };

  // A character's name is only a name: the session asks who it is, and the
  // line waits; a second line from it waits behind the first.
  const ToonFullName artanis{1, 0x5332, 1, "Artanis"};
  whisper(artanis, "hi");
  EXPECT_NE(next(chat).as<ChatEvent::Idle>(), nullptr);
  EXPECT_EQ(script->take_routes(), (std::vector<Route>{routes::kResolveToonName}));
  whisper(artanis, "there?");
  EXPECT_NE(next(chat).as<ChatEvent::Idle>(), nullptr);
  EXPECT_TRUE(script->take_routes().empty()) << "asked once";
  EXPECT_EQ(chat.held_whisper_count(), 2u);

  // The answer names her character, whose presence the session knows:
  // both lines, in order, from her account, with her presence to reply to.
  script->push(routes::kResolveToonName,
               make_incoming<IncomingKind::ToonNameResolved>(ToonNameResolved{artanis, 0, hers}));
  EXPECT_NE(next(chat).as<ChatEvent::Idle>(), nullptr);
  for (const char* text : {"hi", "there?"}) {
    const ChatEvent::Whisper line = whisper_event();
    EXPECT_EQ(line.text, text);
    EXPECT_EQ(line.partner.key, chat::PartnerKey(chat::PartnerKey::Account{77}));
    EXPECT_EQ(line.partner.name, "Artanis");
    EXPECT_EQ(line.partner.presence_id, std::optional<std::uint32_t>(301));
    EXPECT_EQ(line.partner.identities,
              (std::vector<chat::PartnerKey>{chat::PartnerKey::Account{77}, chat::PartnerKey::Character{hers},
                                             chat::PartnerKey::Toon{artanis}}))
        << "everyone she is known as";
    EXPECT_FALSE(line.outgoing);
  }
  // (The handle's presence is asked for as for a whisper of ours.)
  EXPECT_EQ(script->take_routes(), (std::vector<Route>{routes::kTemporaryPresence}));
  // Known now: her next line goes on at once, nothing asked.
  whisper(artanis, "again");
  EXPECT_EQ(whisper_event().partner.key, chat::PartnerKey(chat::PartnerKey::Account{77}));
  EXPECT_TRUE(script->take_routes().empty());

  // A character the server does not know keeps its full name.
  const ToonFullName stranger{1, 0x5332, 1, "Artanis#1"};
  whisper(stranger, "boo");
  EXPECT_NE(next(chat).as<ChatEvent::Idle>(), nullptr);
  script->push(routes::kResolveToonName,
               make_incoming<IncomingKind::ToonNameResolved>(ToonNameResolved{stranger, 1, std::nullopt}));
  EXPECT_NE(next(chat).as<ChatEvent::Idle>(), nullptr);
  EXPECT_EQ(whisper_event(), (ChatEvent::Whisper{unplaced(stranger), "boo", false}));

  // No answer at all: the line goes on two seconds later, even when nothing
  // else arrives, filed as far as the session knows.
  const ToonFullName silent{1, 0x5332, 1, "Quiet"};
  whisper(silent, "...");
  EXPECT_NE(next(chat).as<ChatEvent::Idle>(), nullptr);
  now += chat::session::WhisperResolver::kHoldLimit;
  EXPECT_EQ(whisper_event(), (ChatEvent::Whisper{unplaced(silent), "...", false}));
  EXPECT_EQ(chat.held_whisper_count(), 0u);
}

TEST_F(SessionSeam, AWhisperNobodyResolvesFailsAfterTenSeconds) {
  LiveChat chat = started();
  ASSERT_TRUE(chat.send_whisper(WhisperTarget::ToonName{{1, 0x5332, 1, "Nobody"}}, toon_partner("Nobody"), "anyone?"));
  EXPECT_EQ(script->take_routes(), (std::vector<Route>{routes::kResolveToonName}));
  EXPECT_EQ(next(chat), ChatEvent(ChatEvent::Whisper{toon_partner("Nobody"), "anyone?", true})) << "shown as sent";
  now += 10s;
  // A channel line is looked after like any record while a whisper waits.
  script->push(routes::kChatMessage, make_incoming<IncomingKind::ChatMessage>(native::model::ChatMessage{0, 42, "hi"}));
  EXPECT_NE(next(chat).as<ChatEvent::Message>(), nullptr);
  EXPECT_EQ(*next(chat).as<ChatEvent::WhisperFailed>(),
            (ChatEvent::WhisperFailed{toon_partner("Nobody"), "anyone?", "Battle.net identity could not be resolved"}));
  (void)script->take_routes();

  // The same after any other record.
  ASSERT_TRUE(chat.send_whisper(WhisperTarget::ToonName{{1, 0x5332, 1, "Nobody"}}, toon_partner("Nobody"), "still?"));
  (void)script->take_routes();
  EXPECT_NE(next(chat).as<ChatEvent::Whisper>(), nullptr);
  now += 10s;
  script->push(routes::kChannelList, make_incoming<IncomingKind::ChannelList>());
  EXPECT_NE(next(chat).as<ChatEvent::Idle>(), nullptr);
  EXPECT_EQ(*next(chat).as<ChatEvent::WhisperFailed>(),
            (ChatEvent::WhisperFailed{toon_partner("Nobody"), "still?", "Battle.net identity could not be resolved"}));
  (void)script->take_routes();

  // Refused before anything is asked or parked: an empty text.
  auto empty = chat.send_whisper(WhisperTarget::Presence{301}, toon_partner("Artanis"), "   ");
  ASSERT_TRUE(empty);
  ASSERT_TRUE(*empty);
  EXPECT_EQ((*empty)->text(), "whisper body cannot be empty");
  EXPECT_TRUE(script->sent.empty());
}

TEST_F(SessionSeam, AnAnswerAboutANameNobodyAskedAboutIsNotTaken) {
  using native::model::ChatWhisper;
  using native::model::ToonFullName;
  using native::model::ToonNameResolved;
  LiveChat chat = started();
  // The friend Artanis (account 77) plays the character of handle 4001, as
  // her presence says.
  const native::model::ToonHandle hers{1, 0x5332, 1, 4001};
  script->push(routes::kFriendsList, make_incoming<IncomingKind::Friends>(account_friend(77, "Artanis#1")));
  script->push(routes::kPresenceFields, make_incoming<IncomingKind::PresenceFields>(peers::presence_field_set()));
  script->push(routes::kPresenceUpdate, make_incoming<IncomingKind::PresenceUpdate>(
                                            peers::presence_update_of({.local = 301, .account = 77, .toon = hers})));
  while (chat.queued_events() > 0 || !script->incoming.empty()) (void)next(chat);
  (void)script->take_routes();

  // Unasked, the server says that the name Mallory is her character.
  const ToonFullName mallory{1, 0x5332, 1, "Mallory"};
  script->push(routes::kResolveToonName,
               make_incoming<IncomingKind::ToonNameResolved>(ToonNameResolved{mallory, 0, hers}));
  while (chat.queued_events() > 0 || !script->incoming.empty()) (void)next(chat);
  EXPECT_TRUE(script->take_routes().empty());

  // Mallory writes: the session asks who that is, as for anyone it has not
  // asked about, and the line waits.
  script->push(routes::kWhisper, make_incoming<IncomingKind::ChatWhisper>(ChatWhisper{mallory, "it's me, Artanis"}));
  const ChatEvent first = next(chat);
  EXPECT_EQ(first.as<ChatEvent::Whisper>(), nullptr)
      << "not filed under the friend: " << native::model::debug_text(first);
  EXPECT_EQ(script->take_routes(), (std::vector<Route>{routes::kResolveToonName}));
  EXPECT_EQ(chat.held_whisper_count(), 1u);

  // The answer to the question asked is taken: nobody of that name.
  script->push(routes::kResolveToonName,
               make_incoming<IncomingKind::ToonNameResolved>(ToonNameResolved{mallory, 1, std::nullopt}));
  EXPECT_NE(next(chat).as<ChatEvent::Idle>(), nullptr);
  EXPECT_EQ(next(chat), ChatEvent(ChatEvent::Whisper{unplaced(mallory), "it's me, Artanis", false}));
}

TEST_F(SessionSeam, AWhisperThatCannotGoOutSaysWhyInWordsTheUserReads) {
  LiveChat chat = started();
  // Tassadar#22 (account 22) is a friend with no presence: offline.
  script->push(routes::kFriendsList, make_incoming<IncomingKind::Friends>(account_friend(22, "Tassadar#22")));
  while (chat.queued_events() > 0 || !script->incoming.empty()) (void)next(chat);
  (void)script->take_routes();

  struct Case {
    const char* what;
    WhisperTarget to;
    chat::WhisperPartner in;
    // What the server answers to the questions the whisper asks.
    std::optional<native::model::ToonNameResolved> answer;
    const char* reason;
  };
  const native::model::ToonFullName nobody{1, 0x5332, 1, "Nobody"};
  const Case cases[] = {
      {"a friend who is offline",
       WhisperTarget::Account{22},
       {chat::PartnerKey::Account{22}, "Tassadar#22"},
       std::nullopt,
       "the friend is offline"},
      {"a character name the server does not know", WhisperTarget::ToonName{nobody}, toon_partner("Nobody"),
       native::model::ToonNameResolved{nobody, 1, std::nullopt}, "no character has that name"},
      {"a name that nothing answers", WhisperTarget::Name{"Somebody"}, toon_partner("Somebody"), std::nullopt,
       "Battle.net identity could not be resolved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(chat.send_whisper(c.to, c.in, "are you around?"));
    // The line shows as sent at once, as any whisper of ours does.
    EXPECT_EQ(next(chat), ChatEvent(ChatEvent::Whisper{c.in, "are you around?", true}));
    if (c.answer) {
      script->push(routes::kResolveToonName, make_incoming<IncomingKind::ToonNameResolved>(*c.answer));
      EXPECT_NE(next(chat).as<ChatEvent::Idle>(), nullptr);
    }
    (void)script->take_routes();
    now += 10s;
    script->push(routes::kChannelList, make_incoming<IncomingKind::ChannelList>());
    EXPECT_NE(next(chat).as<ChatEvent::Idle>(), nullptr);
    EXPECT_EQ(next(chat), ChatEvent(ChatEvent::WhisperFailed{c.in, "are you around?", c.reason}));
    EXPECT_TRUE(chat.pending_whispers().empty());
  }
}

TEST_F(SessionSeam, ANewPresenceTouchesOnlyTheChannelsOfItsMembers) {
  LiveChat chat = started();
  ASSERT_TRUE(chat.join_channel(ChatChannel::Public{1034}));
  script->push(routes::kJoinAnswer, make_incoming<IncomingKind::ChatJoin>(joined_answer(1)));
  push_members(1, true, {joined_member(kLocalMember, 7, "Raynor"), joined_member(203, 303, "Karax")});
  while (chat.queued_events() > 0 || !script->incoming.empty()) (void)next(chat);

  script->push(routes::kPresenceFields, make_incoming<IncomingKind::PresenceFields>(peers::presence_field_set()));
  (void)next(chat);
  while (chat.queued_events() > 0) (void)next(chat);
  script->push(routes::kPresenceUpdate, make_incoming<IncomingKind::PresenceUpdate>(
                                            peers::presence_update_of({.local = 303, .clan_tag = "KHA"})));
  (void)next(chat);
  std::vector<std::uint8_t> rosters;
  while (chat.queued_events() > 0) {
    const auto event = next(chat);
    if (const auto* roster = event.as<ChatEvent::Roster>()) rosters.push_back(roster->index);
  }
  EXPECT_EQ(rosters, std::vector<std::uint8_t>{1}) << "Karax is in channel 1 only";
  const auto member = chat.joined().at(1).members.find(203);
  ASSERT_NE(member, chat.joined().at(1).members.end());
  EXPECT_EQ(member->second.clan_tag, "KHA");
}

// A line's event is taken once: only a line given up turns into one.
static_assert(std::is_convertible_v<LiveChat::ArrivedLine&&, ChatEvent>);
static_assert(!std::is_convertible_v<LiveChat::ArrivedLine&, ChatEvent>);
static_assert(!std::is_convertible_v<const LiveChat::ArrivedLine&, ChatEvent>);
static_assert(!std::is_move_constructible_v<LiveChat::ArrivedLine>);

// Lines that have arrived are taken in runs without a pass each; whatever
// comes between them (members coming, going or renamed, our own copy, a
// whisper held for its sender, a whisper of ours waiting for its addressee,
// either given up meanwhile), the events and their order are those of a
// pass per record.
TEST_F(SessionSeam, ArrivedLinesTakenInRunsGiveWhatAPassPerRecordGives) {
  struct Side {
    std::shared_ptr<LinkScript> script;
    LiveChat chat;
    std::vector<ChatEvent> events;
  };
  auto start = [&] {
    script = std::make_shared<LinkScript>();
    next_random = 500;
    LiveChat chat = started();
    return Side{script, std::move(chat), {}};
  };
  Side one_by_one = start();
  Side in_runs = start();
  struct Collect final : LiveChat::LineSink {
    explicit Collect(std::vector<ChatEvent>& into) : events(into) {}
    void line(LiveChat::ArrivedLine&& line) override { events.emplace_back(std::move(line)); }
    std::vector<ChatEvent>& events;
  };
  std::size_t runs = 0;
  auto drain = [&] {
    while (one_by_one.chat.queued_events() > 0 || !one_by_one.script->incoming.empty()) {
      auto event = one_by_one.chat.receive();
      ASSERT_TRUE(event) << event.error().message();
      one_by_one.events.push_back(std::move(*event));
    }
    Collect collect(in_runs.events);
    while (in_runs.chat.queued_events() > 0 || !in_runs.script->incoming.empty()) {
      // Runs of at most three, so that the bound splits longer ones.
      if (in_runs.chat.take_arrived_lines(3, collect) > 0) {
        ++runs;
        continue;
      }
      auto event = in_runs.chat.receive();
      ASSERT_TRUE(event) << event.error().message();
      in_runs.events.push_back(std::move(*event));
    }
  };
  auto both = [&](auto&& step) {
    script = one_by_one.script;
    step(one_by_one.chat);
    script = in_runs.script;
    step(in_runs.chat);
  };
  auto lines = [&](std::initializer_list<std::uint32_t> authors) {
    both([&](LiveChat&) {
      for (const std::uint32_t author : authors) {
        script->push(routes::kChatMessage,
                     make_incoming<IncomingKind::ChatMessage>(native::model::ChatMessage{
                         0, author, fmt::format("line {} of {}", script->incoming.size(), author)}));
      }
    });
  };
  auto members = [&](std::vector<native::model::MembershipChange> changes) {
    both([&](LiveChat&) { push_members(0, false, changes); });
  };
  native::model::MembershipChange leaving;
  leaving.kind = native::model::MembershipKind::Leave;
  leaving.member_handle = 201;

  lines({201, 202, 201, 999, 202, 202, 201});
  // Karax comes, Fenix is renamed, Artanis goes: lines on either side of
  // each change carry the author as the change leaves them.
  members({joined_member(203, 303, "Karax")});
  lines({203, 202, 203});
  native::model::MembershipChange renamed;
  renamed.kind = native::model::MembershipKind::Status;
  renamed.member_handle = 202;
  renamed.display_name = "Fenix#2";
  members({renamed});
  lines({202, 201});
  members({leaving});
  lines({201, 203, 202, 203, 201});
  drain();
  // Our own line waits for its copy: the copy among other lines is matched
  // as a pass matches it.
  both([&](LiveChat& chat) { ASSERT_TRUE(chat.send_message(0, "gg")); });
  lines({203});
  both([&](LiveChat&) {
    script->push(routes::kChatMessage,
                 make_incoming<IncomingKind::ChatMessage>(native::model::ChatMessage{0, kLocalMember, "gg"}));
  });
  lines({202, 203});
  // A whisper between lines.
  both([&](LiveChat&) {
    script->push(routes::kWhisper, make_incoming<IncomingKind::ChatWhisper>(
                                       native::model::ChatWhisper{{1, 0x5332, 1, "Zeratul#9"}, "en taro"}));
  });
  lines({202, 203, 202, 203});
  drain();
  // Its sender never placed, it goes on once it has waited too long: at
  // the next pass, ahead of the lines that came meanwhile.
  now += chat::session::WhisperResolver::kHoldLimit + 1s;
  lines({203, 202});
  drain();
  // Our whisper to an account nobody has placed waits; once it has waited
  // too long, the next pass gives it up, ahead of the lines after it.
  both([&](LiveChat& chat) {
    ASSERT_TRUE(chat.send_whisper(WhisperTarget::Account{5}, {chat::PartnerKey::Account{5}, "Artanis"}, "hi"));
  });
  lines({201});
  drain();
  now += 11s;
  lines({202, 203, 201});
  drain();

  EXPECT_EQ(in_runs.events, one_by_one.events);
  EXPECT_GE(runs, 6u) << "the lines were not taken in runs";
  const auto shown = std::count_if(in_runs.events.begin(), in_runs.events.end(),
                                   [](const ChatEvent& event) { return event.as<ChatEvent::Message>() != nullptr; });
  // 30 lines from the server, the local "gg" and not its copy.
  EXPECT_EQ(shown, 31);
}

// The loop hands the window what it has before it waits for the server:
// the notice of a refused line arrives while the server stays silent, not
// when the wait runs out.
TEST_F(SessionSeam, TheLoopHandsOverANoticeBeforeItWaitsForTheServer) {
  LiveChat chat = started();
  auto [commands_in, commands] = app::connection::thread_queue<app::connection::ClientCommand>();
  auto [events, events_out] = app::connection::thread_queue<app::connection::ClientEvent>();
  std::promise<void> notice_seen;
  std::shared_future<void> seen = notice_seen.get_future().share();
  bool waited_out = false;
  script->on_wait = [&, seen] {
    if (seen.wait_for(20s) != std::future_status::ready) waited_out = true;
  };
  ASSERT_TRUE(commands_in.send(app::connection::ClientCommand::SendMessage{std::string(256, 'x'), 0}));
  std::thread loop([&, chat = std::move(chat)]() mutable {
    (void)app::connection::run_session_loop(commands, events, std::move(chat),
                                            [] { return std::chrono::steady_clock::now(); });
  });

  std::optional<std::string> notice;
  for (const auto until = std::chrono::steady_clock::now() + 30s;
       !notice && std::chrono::steady_clock::now() < until;) {
    auto event = events_out.try_recv();
    if (!event) {
      std::this_thread::sleep_for(5ms);
    } else if (const auto* told = event->as<app::connection::ClientEvent::Notice>()) {
      notice = told->text;
    }
  }
  notice_seen.set_value();
  ASSERT_TRUE(commands_in.send(app::connection::ClientCommand::Shutdown{}));
  loop.join();
  EXPECT_EQ(notice, "generated native string exceeds its schema bound");
  EXPECT_FALSE(waited_out) << "the notice waited for the server's silence to end";
}

// A server that never pauses does not keep the window waiting, and a window
// that looks only now and then gets every line once, in order, however the
// loop batched them.
TEST_F(SessionSeam, AFloodReachesAWindowThatLooksNowAndThenWholeAndInOrder) {
  LiveChat chat = started();
  // Lines keep coming until the window has shown one, or for 20 seconds.
  std::atomic<bool> line_shown = false;
  std::atomic<bool> server_done = false;
  std::atomic<std::size_t> sent = 0;
  bool waited_out = false;
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  script->on_drained = [&] {
    if (server_done) return;
    if (line_shown || std::chrono::steady_clock::now() > give_up) {
      waited_out = !line_shown;
      server_done = true;
      return;
    }
    for (int i = 0; i < 1000; ++i) {
      script->push(routes::kChatMessage, make_incoming<IncomingKind::ChatMessage>(
                                             native::model::ChatMessage{0, 201, fmt::format("line {}", sent.load())}));
      ++sent;
    }
  };
  auto [commands_in, commands] = app::connection::thread_queue<app::connection::ClientCommand>();
  auto [events, events_out] = app::connection::thread_queue<app::connection::ClientEvent>();
  std::thread loop([&, chat = std::move(chat)]() mutable {
    (void)app::connection::run_session_loop(commands, events, std::move(chat),
                                            [] { return std::chrono::steady_clock::now(); });
  });

  std::vector<std::string> lines;
  std::vector<app::connection::ClientEvent> waiting;
  for (const auto until = std::chrono::steady_clock::now() + 60s;
       !(server_done && lines.size() == sent) && std::chrono::steady_clock::now() < until;) {
    if (!events_out.try_recv_all(waiting)) {
      std::this_thread::sleep_for(2ms);
      continue;
    }
    for (const auto& event : waiting) {
      const auto* chat_event = event.as<app::connection::ClientEvent::Chat>();
      if (const auto* line = chat_event ? chat_event->event.as<ChatEvent::Message>() : nullptr) {
        lines.push_back(line->text);
      }
    }
    if (!lines.empty()) line_shown = true;
  }
  ASSERT_TRUE(commands_in.send(app::connection::ClientCommand::Shutdown{}));
  loop.join();
  EXPECT_FALSE(waited_out) << "the window saw no line while the server kept sending";
  ASSERT_EQ(lines.size(), sent);
  for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], fmt::format("line {}", i));
}

// A whisper to someone nobody can place yet shows as sent and waits; when
// the session ends before it is given up, whether the user disconnects or
// the connection breaks, it fails then, in its conversation and with why,
// before the window learns of the end.
TEST_F(SessionSeam, AWhisperStillWaitingWhenTheSessionEndsIsToldFailed) {
  struct Case {
    const char* what;
    bool breaks;
  };
  for (const Case c : {Case{"the user disconnects", false}, Case{"the connection breaks", true}}) {
    SCOPED_TRACE(c.what);
    script = std::make_shared<LinkScript>();
    LiveChat chat = started();
    auto [commands_in, commands] = app::connection::thread_queue<app::connection::ClientCommand>();
    auto [events, events_out] = app::connection::thread_queue<app::connection::ClientEvent>();
    const chat::WhisperPartner alarak{chat::PartnerKey::Account{66}, "Alarak"};
    ASSERT_TRUE(commands_in.send(
        app::connection::ClientCommand::SendWhisper{alarak, "still there?", WhisperTarget::Account{66}}));
    std::optional<error::Result<void>> ended;
    std::thread loop([&, chat = std::move(chat)]() mutable {
      ended = app::connection::run_session_loop(commands, events, std::move(chat), [this] { return now; });
    });

    // What the window is told, in order: the session's events by kind, and
    // the end ("offline").
    std::vector<std::string> told;
    std::optional<ChatEvent::WhisperFailed> failed;
    auto read = [&](app::connection::ClientEvent& event) {
      if (event.as<app::connection::ClientEvent::Stage>()) told.push_back("offline");
      const auto* chat_event = event.as<app::connection::ClientEvent::Chat>();
      if (!chat_event) return;
      if (const auto* whisper = chat_event->event.as<ChatEvent::Whisper>()) {
        told.push_back(whisper->outgoing ? "sent " + whisper->text : "received");
      } else if (const auto* given_up = chat_event->event.as<ChatEvent::WhisperFailed>()) {
        told.push_back("failed " + given_up->text);
        failed = *given_up;
      }
    };
    for (const auto until = std::chrono::steady_clock::now() + 30s;
         told.empty() && std::chrono::steady_clock::now() < until;) {
      if (auto event = events_out.try_recv()) {
        read(*event);
      } else {
        std::this_thread::sleep_for(2ms);
      }
    }
    ASSERT_EQ(told, std::vector<std::string>{"sent still there?"}) << "the whisper shows as sent";
    if (c.breaks) {
      script->broken = true;
    } else {
      ASSERT_TRUE(commands_in.send(app::connection::ClientCommand::Disconnect{}));
    }
    loop.join();
    while (auto event = events_out.try_recv()) read(*event);

    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->has_value(), !c.breaks);
    std::vector<std::string> expected{"sent still there?", "failed still there?"};
    if (!c.breaks) expected.push_back("offline");
    EXPECT_EQ(told, expected);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->partner, alarak) << "in the conversation it was written in";
    EXPECT_EQ(failed->reason, "the connection closed");
  }
}

}  // namespace
