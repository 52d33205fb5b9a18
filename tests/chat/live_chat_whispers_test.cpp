// Whispers over loopback: sent at once to a known presence, echoed locally
// and matched with the server's copy; parked while the server is asked for
// the addressee's toons, handle or presence, delivered when it answers, and
// given up after ten seconds; refusals that leave the parked ones alone.

#include <map>
#include <string>
#include <vector>

#include "error/try.hpp"
#include "loopback_session.hpp"
#include "responder.hpp"
#include "session_records.hpp"
#include "social_records.hpp"

namespace {

using namespace std::chrono_literals;
using chat::ChatEvent;
using chat::WhisperTarget;
using chat::session::LiveChat;
using chat_test::next_event;
using chat_test::text_of;
using native::model::FriendCharacter;
using native::model::FriendOperation;
using native::model::ToonFullName;
using native::model::ToonHandle;
using peers::Delivery;
using peers::records::FriendRecord;

using Answers = error::Result<std::vector<peers::Bytes>>;
using Protocol = native::protocol::Zo2NativeProtocol;

constexpr char kUnresolved[] = "Battle.net identity could not be resolved";

// The other party of a conversation the window keys by a character's full
// name, as it does for anyone the session cannot place.
chat::WhisperPartner toon_partner(const std::string& name) {
  return {chat::PartnerKey::Toon{{1, 0x5332, 1, name}}, name};
}
// A character the session cannot place, as a line from it names her: by
// the character, the one identity known of her.
chat::WhisperPartner unplaced(const std::string& name) {
  chat::WhisperPartner partner = toon_partner(name);
  partner.identities = {partner.key};
  return partner;
}

Answers nothing(const Protocol&, const peers::ServerWorld&, peers::ResponderState&, const peers::ClientRequest&) {
  return std::vector<peers::Bytes>{};
}

// The answer to a temporary presence request, then the presence of each
// handle asked about, as a local presence id equal to the toon id.
Answers presence_of_handles(const Protocol& p, const peers::ServerWorld&, peers::ResponderState&,
                            const peers::ClientRequest& request) {
  std::vector<peers::Bytes> out;
  native::protocol::FieldList result;
  result.emplace_back("m_result", bsn::BsnValue::integer(0));
  auto response = peers::records::record(p, 4, 4, std::move(result));
  auto fields = peers::records::presence_fields(p, peers::presence_field_set());
  if (!response || !fields) return error::fail(error::Error::transport("peer: build"));
  out.push_back(std::move(*response));
  out.push_back(std::move(*fields));
  for (const auto& handle : peers::temporary_presence_handles(request.value)) {
    auto update = TRY(peers::records::presence_update(
        p, peers::presence_update_of({.local = static_cast<std::uint32_t>(handle.id), .toon = handle})));
    out.push_back(std::move(update));
  }
  return out;
}

std::vector<ChatEvent> take(LiveChat& chat, int count) {
  std::vector<ChatEvent> events;
  for (int i = 0; i < count; ++i) events.push_back(next_event(chat));
  return events;
}

std::vector<ChatEvent> whispers_in(const std::vector<ChatEvent>& events) {
  std::vector<ChatEvent> out;
  for (const auto& event : events) {
    if (event.as<ChatEvent::Whisper>() != nullptr || event.as<ChatEvent::WhisperFailed>() != nullptr) {
      out.push_back(event);
    }
  }
  return out;
}

class LiveChatWhispers : public chat_test::LoopbackSession {
 protected:
  // Starts with the standard script, answering the first idle pass's club
  // subscription, then `extend`; takes the two group events.
  std::optional<LiveChat> start_social(const std::function<void(peers::Script&)>& extend) {
    auto chat = start([&](peers::Script& s) {
      s.then("subscription", responder.answer(1, Delivery::Coalesced));
      extend(s);
    });
    if (chat) take(*chat, 2);
    return chat;
  }

  peers::Responder responder;
};

TEST_F(LiveChatWhispers, ToAPresenceWithItsEchoAndRefusals) {
  // The server knows no character by name here.
  peers::ServerWorld world = peers::default_world();
  world.resolved_handle.reset();
  responder = peers::Responder(world);
  // The server's copy names the person as the label of each case says.
  struct Case {
    const char* label;      // the conversation, as the window names it
    const char* echo_name;  // the other party as the server's copy names it
    std::chrono::milliseconds wait;
    ChatEvent copy;  // what the copy gives
  };
  // A copy that matches no whisper of ours names the other party whole.
  const auto copy_of = [](const char* name, const char* text) {
    return ChatEvent::Whisper{unplaced(name), text, true};
  };
  const Case cases[] = {
      {"NAME", "Name#123", 0ms, ChatEvent::Idle{5, 30}},
      {"kerrigan", "Kerrigan", 0ms, ChatEvent::Idle{5, 30}},
      // Named otherwise: the text within ten seconds tells it.
      {"Sarah Kerrigan", "Kerrigan#1", 0ms, ChatEvent::Idle{5, 30}},
      {"Ten", "Ten", 10s, ChatEvent::Idle{5, 30}},
      {"Late", "Late", 10500ms, copy_of("Late", "text 4")},
      {"name#123", "Name#123", 0ms, ChatEvent::Idle{5, 30}},
      {"Name#5", "Name#123", 0ms, ChatEvent::Idle{5, 30}},
      {"Other#5", "Name#123", 0ms, ChatEvent::Idle{5, 30}},
  };
  auto echoes = std::make_shared<std::vector<std::string>>();
  for (const auto& c : cases) echoes->push_back(c.echo_name);
  responder.row("whisper").answer = [echoes, n = std::make_shared<std::size_t>(0)](
                                        const Protocol& p, const peers::ServerWorld&, peers::ResponderState&,
                                        const peers::ClientRequest& request) -> Answers {
    if (*n >= echoes->size()) return std::vector<peers::Bytes>{};
    const ToonFullName name{1, 0x5332, 1, (*echoes)[(*n)++]};
    auto copy = TRY(peers::records::whisper(p, {name, request.whisper->text}, true));
    return std::vector<peers::Bytes>{std::move(copy)};
  };
  auto chat = start_social([&](peers::Script& s) {
    s.then("whispers", responder.answer(std::size(cases), Delivery::Coalesced));
    s.then("incoming", peers::send_records([](const Protocol& p) {
             return std::vector<error::Result<peers::Bytes>>{
                 peers::records::whisper(p, {{1, 0x5332, 1, "Raynor#1234"}, "  hi there "}, false)};
           }));
    s.then("who", responder.answer(1, Delivery::Coalesced));
    s.then("unechoed", responder.answer(33, Delivery::Coalesced));
  });
  ASSERT_TRUE(chat);

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.label);
    const std::string text = "text " + std::to_string(i);
    auto sent = chat->send_whisper(WhisperTarget::Presence{8}, toon_partner(c.label), "  " + text + "\n");
    ASSERT_TRUE(sent && !*sent);
    EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::Whisper{toon_partner(c.label), text, true})) << "the local copy";
    env->now += c.wait;
    EXPECT_EQ(next_event(*chat), c.copy);
  }
  // A received whisper waits while the server is asked who wrote; a
  // character it does not know is filed under its whole name.
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::Idle{5, 19}));
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::Idle{14, 3}));
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::Whisper{unplaced("Raynor#1234"), "  hi there ", false}));

  // Refusals: nothing written, nothing queued.
  struct Refused {
    std::string text;
    const char* reason;
  };
  const Refused refused[] = {
      {" \t\u3000", "whisper body cannot be empty"},
      {std::string(256, 'x'), "generated native string exceeds its schema bound"},
  };
  for (const auto& r : refused) {
    auto sent = chat->send_whisper(WhisperTarget::Presence{8}, toon_partner("Kerrigan"), r.text);
    ASSERT_TRUE(sent);
    ASSERT_TRUE(*sent);
    EXPECT_EQ((*sent)->text(), r.reason);
    EXPECT_EQ(chat->queued_events(), 0u);
  }

  // At most 32 whispers wait for their copies.
  for (int i = 0; i < 33; ++i)
    ASSERT_TRUE(chat->send_whisper(WhisperTarget::Presence{8}, toon_partner("Kerrigan"), "again"));
  EXPECT_EQ(chat->pending_whisper_echoes().size(), LiveChat::kMaxPendingWhisperEchoes);
  ASSERT_TRUE(LiveChat::close(std::move(*chat)));
  expect_peer_done();

  ASSERT_EQ(responder.requests_named("resolve-toon-name").size(), 1u);
  const auto whispers = responder.requests_named("whisper");
  ASSERT_EQ(whispers.size(), std::size(cases) + 33);
  EXPECT_EQ(whispers[0].whisper->tag, 0) << "always to a presence";
  EXPECT_EQ(whispers[0].whisper->id, 8u);
  EXPECT_EQ(whispers[0].whisper->text, "text 0") << "trimmed";
  EXPECT_EQ(whispers.back().whisper->text, "again");
}

TEST_F(LiveChatWhispers, ParkedUntilTheServerTellsWhereTheAddresseeIs) {
  responder.row("whisper").answer = nothing;
  responder.row("temporary-presence").answer = presence_of_handles;
  const ToonFullName zeratul{1, 0x5332, 1, "Zeratul"};
  auto chat = start_social([&](peers::Script& s) {
    // The account's toons (none known), and the toon name's handle.
    s.then("requests", responder.answer(2, Delivery::OneWriteEach));
    s.then("handle-presence", responder.answer(1, Delivery::Coalesced));
    s.then("account-presence", peers::send_presence({{.local = 90, .account = 9}}));
    s.then("whispers", responder.answer(3, Delivery::Coalesced));
  });
  ASSERT_TRUE(chat);

  const chat::WhisperPartner nine{chat::PartnerKey::Account{9}, "Nine"};
  ASSERT_TRUE(chat->send_whisper(WhisperTarget::Account{9}, nine, "first"));
  ASSERT_TRUE(chat->send_whisper(WhisperTarget::Account{9}, nine, "second"));
  ASSERT_TRUE(chat->send_whisper(WhisperTarget::ToonName{zeratul}, toon_partner("Zeratul"), "hi"));
  // The same addressee with a text the request cannot carry: refused before
  // it is parked, and the others wait on.
  auto too_long = chat->send_whisper(WhisperTarget::ToonName{zeratul}, toon_partner("Zeratul"), std::string(300, 'x'));
  ASSERT_TRUE(too_long);
  ASSERT_TRUE(*too_long);
  EXPECT_EQ((*too_long)->text(), "generated native string exceeds its schema bound");
  EXPECT_EQ(chat->pending_whispers().size(), 3u);
  EXPECT_EQ(chat->queued_events(), 3u) << "each parked line shows as sent at once";

  const auto events = take(*chat, 9);
  EXPECT_EQ(whispers_in(events),
            (std::vector<ChatEvent>{ChatEvent::Whisper{nine, "first", true}, ChatEvent::Whisper{nine, "second", true},
                                    ChatEvent::Whisper{toon_partner("Zeratul"), "hi", true}}))
      << "and once only: delivering them shows nothing more";
  EXPECT_EQ(whispers_in({events.begin() + 3, events.end()}), std::vector<ChatEvent>{});
  EXPECT_EQ(events[3], ChatEvent(ChatEvent::Friends{})) << "account 9's toons: none";
  EXPECT_EQ(events[4], ChatEvent(ChatEvent::Idle{14, 3})) << "the handle: a temporary presence request follows";
  EXPECT_TRUE(chat->pending_whispers().empty());
  ASSERT_TRUE(LiveChat::close(std::move(*chat)));
  expect_peer_done();

  const auto toons = responder.requests_named("friend-toons");
  ASSERT_EQ(toons.size(), 1u) << "one request for two whispers";
  EXPECT_EQ(peers::friend_toons_account(toons[0].value), 9u);
  const auto names = responder.requests_named("resolve-toon-name");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(peers::resolved_toon_name(names[0].value), zeratul);
  const auto presences = responder.requests_named("temporary-presence");
  ASSERT_EQ(presences.size(), 1u);
  EXPECT_EQ(peers::temporary_presence_handles(presences[0].value), (std::vector<ToonHandle>{{2, 0x5332, 1, 42}}));
  const auto whispers = responder.requests_named("whisper");
  ASSERT_EQ(whispers.size(), 3u);
  EXPECT_EQ(whispers[0].whisper->id, 42u);
  EXPECT_EQ(whispers[1].whisper->id, 90u);
  EXPECT_EQ(whispers[1].whisper->text, "first");
  EXPECT_EQ(whispers[2].whisper->text, "second");
}

TEST_F(LiveChatWhispers, TypedNamesAndTheTenSecondLimit) {
  responder.row("whisper").answer = nothing;
  responder.row("temporary-presence").answer = presence_of_handles;
  const FriendCharacter fenix{0x5332, 1, 1, 4242};
  const FriendCharacter tassadar{0x5332, 2, 1, 99};
  auto chat = start_social([&](peers::Script& s) {
    s.then("friends", peers::send_records([=](const Protocol& p) {
             const std::vector<FriendRecord> friends = {
                 {FriendOperation::Add, FriendRecord::Container::Character, fenix, "Fenix#77", {}, {}, {}, {}},
                 {FriendOperation::Add, FriendRecord::Container::Character, tassadar, "Tassadar", {}, {}, {}, {}}};
             return std::vector<error::Result<peers::Bytes>>{peers::records::friends_page(p, friends, true)};
           }));
    s.then("presences", responder.answer(2, Delivery::Coalesced));
    s.then("later", responder.push({"statistics-update"}, Delivery::Coalesced));
    s.then("whispers", responder.answer(2, Delivery::Coalesced));
  });
  ASSERT_TRUE(chat);

  // Before the friends list arrives "tassadar" names nobody; the list
  // then names the toon the whisper waits for.
  ASSERT_TRUE(chat->send_whisper(WhisperTarget::Name{"tassadar"}, toon_partner("tassadar"), "en taro"));
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::Whisper{toon_partner("tassadar"), "en taro", true}));
  EXPECT_NE(next_event(*chat).as<ChatEvent::Friends>(), nullptr);
  ASSERT_TRUE(chat->send_whisper(WhisperTarget::Name{"FENIX"}, toon_partner("Fenix"), "gg"));
  ASSERT_TRUE(chat->send_whisper(WhisperTarget::Name{"nobody"}, toon_partner("nobody"), "hello?"));
  EXPECT_EQ(chat->pending_whispers().size(), 3u);

  env->now += 9900ms;
  auto events = take(*chat, 8);  // two lines shown as sent, and two answers of three records
  EXPECT_EQ(whispers_in(events), (std::vector<ChatEvent>{ChatEvent::Whisper{toon_partner("Fenix"), "gg", true},
                                                         ChatEvent::Whisper{toon_partner("nobody"), "hello?", true}}));
  EXPECT_EQ(chat->pending_whispers().size(), 1u) << "9.9 seconds: still waiting";
  env->now += 100ms;
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::Idle{4, 3}));
  EXPECT_EQ(next_event(*chat), ChatEvent(ChatEvent::WhisperFailed{toon_partner("nobody"), "hello?", kUnresolved}));
  EXPECT_TRUE(chat->pending_whispers().empty());
  ASSERT_TRUE(LiveChat::close(std::move(*chat)));
  expect_peer_done();

  const auto presences = responder.requests_named("temporary-presence");
  ASSERT_EQ(presences.size(), 2u);
  EXPECT_EQ(peers::temporary_presence_handles(presences[0].value), (std::vector<ToonHandle>{{2, 0x5332, 1, 99}}));
  EXPECT_EQ(peers::temporary_presence_handles(presences[1].value), (std::vector<ToonHandle>{{1, 0x5332, 1, 4242}}));
  const auto whispers = responder.requests_named("whisper");
  ASSERT_EQ(whispers.size(), 2u);
  EXPECT_EQ(whispers[0].whisper->id, 99u);
  EXPECT_EQ(whispers[1].whisper->id, 4242u);
}

TEST_F(LiveChatWhispers, WhoWroteIsWhoTheServerSaysNotAName) {
  using chat::PartnerKey;
  // Artanis#1 (account 5) is known to play the character Artanis, and plays
  // one on realm 2 the friends list does not name; a stranger plays a
  // character named like her battle tag; Zeratul#20's character is not
  // known. The server finds those characters by name, and no other.
  const ToonFullName artanis{1, 0x5332, 1, "Artanis"};
  const ToonFullName her_other{1, 0x5332, 2, "Artanis"};
  const ToonFullName lookalike{1, 0x5332, 1, "Artanis#1"};
  const ToonHandle her_other_handle{1, 0x5332, 2, 7002};
  const ToonHandle lookalike_handle{1, 0x5332, 1, 7001};
  peers::ServerWorld world = peers::default_world();
  world.friend_toons = {{5, 0x5332, std::nullopt, artanis}};
  world.toon_handles = {{her_other, her_other_handle}, {lookalike, lookalike_handle}};
  world.resolved_handle.reset();
  world.temporary_presence_update = false;
  responder = peers::Responder(world);
  const PartnerKey her = PartnerKey::Account{5};

  // Who each line is filed under: the conversation, the name it shows and
  // the presence a reply goes to; every identity known of who wrote, and
  // those that stay hers whatever her character is called later (a
  // character the server placed, and the account its presence names).
  struct Incoming {
    const char* what;
    ToonFullName from;
    PartnerKey key;
    const char* name;
    std::optional<std::uint32_t> presence;
    std::vector<PartnerKey> identities;
    std::vector<PartnerKey> lasting;
  };
  const Incoming incoming[] = {
      {"the friend, from her own character", artanis, her, "Artanis#1", 301, {her, PartnerKey::Toon{artanis}}, {}},
      {"a character named like her battle tag",
       lookalike,
       PartnerKey::Account{99},
       "Artanis#1",
       400,
       {PartnerKey::Account{99}, PartnerKey::Character{lookalike_handle}, PartnerKey::Toon{lookalike}},
       {PartnerKey::Account{99}, PartnerKey::Character{lookalike_handle}}},
      // Answered where she wrote from while she is there.
      {"her other character, on her account",
       her_other,
       her,
       "Artanis#1",
       401,
       {her, PartnerKey::Character{her_other_handle}, PartnerKey::Toon{her_other}},
       {her, PartnerKey::Character{her_other_handle}}},
      {"a namesake the server does not know",
       {1, 0x5332, 1, "Artanis#123"},
       PartnerKey::Toon{{1, 0x5332, 1, "Artanis#123"}},
       "Artanis#123",
       std::nullopt,
       {PartnerKey::Toon{{1, 0x5332, 1, "Artanis#123"}}},
       {}},
      {"her character's name in other letters",
       {1, 0x5332, 1, "ARTANIS"},
       PartnerKey::Toon{{1, 0x5332, 1, "ARTANIS"}},
       "ARTANIS",
       std::nullopt,
       {PartnerKey::Toon{{1, 0x5332, 1, "ARTANIS"}}},
       {}},
      {"a friend whose character is not known",
       {1, 0x5332, 1, "Zeratul"},
       PartnerKey::Toon{{1, 0x5332, 1, "Zeratul"}},
       "Zeratul",
       std::nullopt,
       {PartnerKey::Toon{{1, 0x5332, 1, "Zeratul"}}},
       {}},
  };
  // Our whispers, from the conversation the window keyed, and the
  // character each copy names.
  struct Sent {
    const char* what;
    WhisperTarget to;
    chat::WhisperPartner from;
    ToonFullName copy_names;
    std::chrono::milliseconds wait;
    bool copy_shown;
  };
  const Sent sent[] = {
      {"to the friend, the copy naming her character",
       WhisperTarget::Presence{301},
       {her, "Artanis#1"},
       artanis,
       0ms,
       false},
      {"to the lookalike, the copy naming him",
       WhisperTarget::Presence{400},
       {PartnerKey::Account{99}, "Artanis#1"},
       lookalike,
       0ms,
       false},
      // The session cannot tell that this character is hers: only the
      // text within ten seconds makes the copy ours.
      {"to a friend whose character is not known",
       WhisperTarget::Presence{320},
       {PartnerKey::Account{20}, "Zeratul#20"},
       {1, 0x5332, 1, "Zeratul"},
       0ms,
       false},
      {"to the friend, a copy too late to be matched",
       WhisperTarget::Presence{301},
       {her, "Artanis#1"},
       artanis,
       10500ms,
       true},
  };
  auto copies = std::make_shared<std::vector<ToonFullName>>();
  for (const Sent& c : sent) copies->push_back(c.copy_names);
  responder.row("whisper").answer = [copies, n = std::make_shared<std::size_t>(0)](
                                        const Protocol& p, const peers::ServerWorld&, peers::ResponderState&,
                                        const peers::ClientRequest& request) -> Answers {
    auto copy = TRY(peers::records::whisper(p, {(*copies)[(*n)++], request.whisper->text}, true));
    return std::vector<peers::Bytes>{std::move(copy)};
  };

  auto chat = start_social([&](peers::Script& s) {
    s.then("friends", peers::send_records([](const Protocol& p) {
             const std::vector<FriendRecord> friends = {{FriendOperation::Add,
                                                         FriendRecord::Container::Account,
                                                         native::model::FriendAccount{5},
                                                         "Artanis#1",
                                                         {},
                                                         {},
                                                         {},
                                                         {}},
                                                        {FriendOperation::Add,
                                                         FriendRecord::Container::Account,
                                                         native::model::FriendAccount{20},
                                                         "Zeratul#20",
                                                         {},
                                                         {},
                                                         {},
                                                         {}}};
             return std::vector<error::Result<peers::Bytes>>{peers::records::friends_page(p, friends, true)};
           }));
    s.then("toons", responder.answer(2, Delivery::OneWriteEach));
    s.then("presence", peers::send_presence({{.local = 301, .account = 5},
                                             {.local = 320, .account = 20},
                                             {.local = 400, .account = 99, .toon = lookalike_handle},
                                             {.local = 401, .account = 5, .toon = her_other_handle}},
                                            true));
    s.then("incoming", peers::send_records([&](const Protocol& p) {
             std::vector<error::Result<peers::Bytes>> records;
             for (std::size_t i = 0; i < std::size(incoming); ++i)
               records.push_back(peers::records::whisper(p, {incoming[i].from, std::to_string(i)}, false));
             return records;
           }));
    // Five names asked about, and the presences of the two characters found.
    s.then("who", responder.answer(7, Delivery::Coalesced));
    s.then("copies", responder.answer(std::size(sent), Delivery::Coalesced));
  });
  ASSERT_TRUE(chat);

  std::map<std::string, ChatEvent::Whisper> received;  // by text
  for (int i = 0; i < 60 && received.size() < std::size(incoming); ++i) {
    const ChatEvent event = next_event(*chat);
    if (const auto* whisper = event.as<ChatEvent::Whisper>()) received.emplace(whisper->text, *whisper);
  }
  ASSERT_EQ(received.size(), std::size(incoming));
  for (std::size_t i = 0; i < std::size(incoming); ++i) {
    const Incoming& c = incoming[i];
    const chat::WhisperPartner& partner = received.at(std::to_string(i)).partner;
    EXPECT_EQ(partner.key, c.key) << c.what;
    EXPECT_EQ(partner.name, c.name) << c.what;
    EXPECT_EQ(partner.presence_id, c.presence) << c.what;
    EXPECT_EQ(partner.identities, c.identities) << c.what;
    EXPECT_EQ(partner.lasting, c.lasting) << c.what;
  }

  // The answers to the presences asked for may come in between.
  const auto next_but_presence = [&] {
    ChatEvent event = next_event(*chat);
    while (event == ChatEvent(ChatEvent::Idle{4, 4})) event = next_event(*chat);
    return event;
  };
  for (const Sent& c : sent) {
    SCOPED_TRACE(c.what);
    const std::string text = c.wait > 0ms ? "late" : c.from.name;
    auto whispered = chat->send_whisper(c.to, c.from, text);
    ASSERT_TRUE(whispered && !*whispered);
    EXPECT_EQ(next_but_presence(), ChatEvent(ChatEvent::Whisper{c.from, text, true})) << "the local copy";
    env->now += c.wait;
    const ChatEvent copy = next_but_presence();
    if (!c.copy_shown) {
      EXPECT_EQ(copy, ChatEvent(ChatEvent::Idle{5, 30}));
      continue;
    }
    ASSERT_NE(copy.as<ChatEvent::Whisper>(), nullptr);
    EXPECT_EQ(copy.as<ChatEvent::Whisper>()->partner.key, c.from.key) << "still her conversation";
    EXPECT_TRUE(copy.as<ChatEvent::Whisper>()->outgoing);
  }
  ASSERT_TRUE(LiveChat::close(std::move(*chat)));
  expect_peer_done();
}

}  // namespace
