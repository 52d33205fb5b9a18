// The social model without a window: events and the user's decisions in,
// change records out, as tables of steps over one model.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "app/desktop/model/social_model.hpp"
#include "chat/player_names.hpp"

namespace {

using namespace app::desktop;
using namespace app::desktop::social_change;
using chat::ChatEvent;

// Everyone here plays the character of their name.
chat::PartnerKey key_of(const std::string& name) { return chat::PartnerKey::Toon{{1, 0x5332, 1, name}}; }
// Leaves the presence id unset, which lets a test tell this partner from one that was given an id.
chat::WhisperPartner partner_of(const std::string& name) { return {key_of(name), name}; }

chat::ChatFriend pal(std::string name, chat::PresenceState presence = chat::PresenceState::Available) {
  // The key has to be built before the name is moved into the friend below; afterwards the string
  // would no longer hold it.
  chat::PartnerKey key = key_of(name);
  return {.name = std::move(name),
          .full_name = std::nullopt,
          .note = std::nullopt,
          .target = chat::WhisperTarget::Account{1},
          .avatar = std::nullopt,
          .presence_state = presence,
          .key = std::move(key)};
}

// One thing that happens to the model, and what it must answer.
struct Step {
  const char* what;
  // Gets the model as an argument, so a step can be written down in a table before it is run.
  std::function<SocialChanges(SocialModel&)> act;
  SocialChanges expected;
};

// The steps share one model and each starts from what the last one left, so their order matters. A
// mismatch does not stop the run, and one wrong step may make later ones fail too.
void run(SocialModel& model, const std::vector<Step>& steps) {
  for (const Step& step : steps) EXPECT_EQ(step.act(model), step.expected) << step.what;
}

// A whisper arriving while the panel is shown or not.
std::function<SocialChanges(SocialModel&)> whisper(chat::WhisperPartner with, std::string text, bool outgoing,
                                                   bool shown) {
  // The arguments are captured by copy because the step runs later, when the caller's values may
  // be gone.
  return [=](SocialModel& m) { return m.apply(ChatEvent::Whisper{with, text, outgoing}, "1:05 PM", shown); };
}
std::function<SocialChanges(SocialModel&)> whisper(std::string peer, std::string text, bool outgoing, bool shown) {
  return whisper(partner_of(peer), std::move(text), outgoing, shown);
}
// For events whose time does not matter: the stamp is empty and the panel counts as closed.
std::function<SocialChanges(SocialModel&)> event(SocialEvent e) {
  return [e](SocialModel& m) { return m.apply(e, {}, false); };
}

TEST(SocialModel, WhispersFileUnderTheirConversationAndCountWhatNobodySaw) {
  SocialModel model;
  const chat::PartnerKey ann = key_of("Ann#1");
  // Somebody else who goes by her name, whose presence the session knew.
  const chat::WhisperPartner namesake{chat::PartnerKey::Account{77}, "Ann#1", 77};
  // A line counts as unread unless the user wrote it, or its conversation is open and the panel is
  // shown. That is why "still there?" adds nothing and "hello?", with the same conversation open
  // behind a closed panel, adds one. The namesake's line counts although the panel is shown,
  // because Ann's conversation is the open one.
  run(model,
      {
          {"a line from Ann, panel closed",
           whisper("Ann#1", "hi", false, false),
           {ConversationChanged{ann}, UnreadChanged{ann, 1}}},
          {"the user's own line counts for nothing", whisper("Ann#1", "hey", true, false), {ConversationChanged{ann}}},
          {"opening it reads it",
           [](SocialModel& m) { return m.open_conversation(partner_of("Ann#1")); },
           {OpenConversationChanged{key_of("Ann#1")}, UnreadChanged{key_of("Ann#1"), 0}}},
          {"a line to the conversation on screen is read",
           whisper("Ann#1", "still there?", false, true),
           {ConversationChanged{ann}}},
          {"open behind a closed panel is not on screen",
           whisper("Ann#1", "hello?", false, false),
           {ConversationChanged{ann}, UnreadChanged{ann, 1}}},
          {"a namesake has a conversation of their own",
           whisper(namesake, "me too", false, true),
           {ConversationChanged{namesake.key}, UnreadChanged{namesake.key, 1}}},
          {"a whisper that failed: what was written, in its conversation, never unread",
           [](SocialModel& m) {
             // No line with this text was shown before, so the failure adds a line of its own to
             // Bo's conversation.
             return m.apply(ChatEvent::WhisperFailed{partner_of("Bo"), "you there?", "no such player"}, "1:06 PM",
                            false);
           },
           {ConversationChanged{key_of("Bo")}}},
          {"back to the list",
           [](SocialModel& m) { return m.close_conversation(); },
           {OpenConversationChanged{std::nullopt}}},
          {"a conversation without unread lines opens alone",
           [](SocialModel& m) { return m.open_conversation(partner_of("Bo")); },
           {OpenConversationChanged{key_of("Bo")}}},
      });
  // Ann's four lines are "hi", "hey", "still there?" and "hello?"; the namesake's "me too" is not
  // among them, although both partners show the same name.
  ASSERT_EQ(model.conversations().at(ann).size(), 4u);
  EXPECT_EQ(model.conversations().at(ann).front(), (ConversationLine{"1:05 PM", "hi", false}));
  // Only "hello?" is left: "hi" was counted too, but opening the conversation set the number back
  // to 0.
  EXPECT_EQ(model.unread_whispers().at(ann), 1u);
  EXPECT_EQ(model.open_conversation(), key_of("Bo"));
  // The reason is stored with the line, which counts as the user's own and has the time of the
  // failure, since there was no earlier one.
  EXPECT_EQ(model.conversations().at(key_of("Bo")).front(),
            (ConversationLine{"1:06 PM", "you there?", true, "whisper to Bo failed: no such player"}));
  ASSERT_NE(model.conversation_partner(namesake.key), nullptr);
  EXPECT_EQ(*model.conversation_partner(namesake.key), namesake) << "a reply goes to whoever wrote";
  // The namesake's presence id, 77, must not turn up on Ann's partner just because the names are
  // equal.
  EXPECT_EQ(model.conversation_partner(ann)->presence_id, std::nullopt);
}

TEST(SocialModel, AWhisperThatFailsIsMarkedUnderTheLineShownWhenItWasSent) {
  SocialModel model;
  const chat::WhisperPartner tassadar{chat::PartnerKey::Account{22}, "Tassadar#22"};
  // Stands for the moment when the whisper goes out and its line appears, stamped 1:05 PM;
  // failures come a minute later, so the stamps tell which of the two made a line.
  const auto sent = [&](const char* text) {
    return model.apply(ChatEvent::Whisper{tassadar, text, true}, "1:05 PM", true);
  };
  const auto failed = [&](const char* text) {
    return model.apply(ChatEvent::WhisperFailed{tassadar, text, "the friend is offline"}, "1:06 PM", true);
  };
  (void)sent("are you around?");
  (void)sent("hello?");
  (void)sent("are you around?");
  // The line shows as sent when the whisper goes out; its failure comes
  // later and is told under the newest line of that text not yet marked.
  EXPECT_EQ(failed("are you around?"), (SocialChanges{ConversationChanged{tassadar.key}}));
  // The newest line of this text already has its mark, so the second failure goes to the first
  // line. Were marked lines not passed over, one line would be marked twice and the other would
  // look delivered.
  EXPECT_EQ(failed("are you around?"), (SocialChanges{ConversationChanged{tassadar.key}}));
  const std::string why = "whisper to Tassadar#22 failed: the friend is offline";
  // Both marked lines keep 1:05 PM, the time they were sent, and "hello?" between them stays
  // without a mark.
  EXPECT_EQ(model.conversations().at(tassadar.key),
            (std::vector<ConversationLine>{{"1:05 PM", "are you around?", true, why},
                                           {"1:05 PM", "hello?", true},
                                           {"1:05 PM", "are you around?", true, why}}))
      << "no line twice";
  // A failure whose line is gone (pushed out, or never shown) is a line of
  // its own.
  EXPECT_EQ(failed("gone"), (SocialChanges{ConversationChanged{tassadar.key}}));
  // With no line to mark, the new one takes the time of the failure, 1:06 PM.
  EXPECT_EQ(model.conversations().at(tassadar.key).back(),
            (ConversationLine{"1:06 PM", "gone", true, "whisper to Tassadar#22 failed: the friend is offline"}));
}

TEST(SocialModel, WhisperRowsStandInTheOrderOfTheirNamesWhateverTheirKeys) {
  SocialModel model;
  // Accounts come before characters and characters before names among
  // keys; the rows go by what they show.
  const chat::WhisperPartner partners[] = {
      {chat::PartnerKey::Account{1}, "Artanis"},
      {chat::PartnerKey::Account{2}, "Karax"},
      {chat::PartnerKey::Character{{1, 0x5332, 1, 3}}, "Vorazun"},
      {key_of("Alarak"), "Alarak"},
      {key_of("Rohana"), "Rohana"},
  };
  // The partners are given in the order of their kinds of key, which differs from the order of
  // their names: Alarak is fourth here and first among the rows.
  for (const auto& partner : partners) (void)model.apply(ChatEvent::Whisper{partner, "hi", false}, "1:05 PM", false);
  std::vector<std::string> titles;
  for (const chat::PartnerKey& key : model.whisper_rows()) titles.push_back(model.conversation_title(key));
  EXPECT_EQ(titles, (std::vector<std::string>{"Alarak (not a friend)", "Artanis (not a friend)", "Karax (not a friend)",
                                              "Rohana (not a friend)", "Vorazun (not a friend)"}));

  // A title that changes moves its row: Vorazun, made a friend, is shown
  // by the name of her listing, unmarked.
  chat::ChatFriend vorazun = pal("Aaa Vorazun");
  // pal() gives a key made from the name. It is replaced by the key of Vorazun's conversation,
  // since the listing has to match by key and not by name.
  vorazun.key = chat::PartnerKey::Character{{1, 0x5332, 1, 3}};
  (void)model.apply(ChatEvent::Friends{{vorazun}}, "", false);
  titles.clear();
  for (const chat::PartnerKey& key : model.whisper_rows()) titles.push_back(model.conversation_title(key));
  // Her row moves from last to first although no whisper came: the friends list alone changes the
  // title and with it the order.
  EXPECT_EQ(titles, (std::vector<std::string>{"Aaa Vorazun", "Alarak (not a friend)", "Artanis (not a friend)",
                                              "Karax (not a friend)", "Rohana (not a friend)"}));
}

TEST(SocialModel, TitlesKeptAsNamesComeAndGoAreThoseTheRuleGivesAtOnce) {
  // Conversations and friends with names that look alike, added and
  // renamed in turn: after each step every title is what the rule gives
  // over all the names at once.
  SocialModel model;
  // Some names differ only in ways the eye misses: a Cyrillic capital А in the third, a Cyrillic о
  // in the sixth and a blank Braille character, U+2800, in the eighth. "Cy#6" and "Ann#1" are
  // there twice.
  const std::vector<std::string> names = {"Ann#1", "Ann#2",       "\u0410nn#3", "Bob#4", "Ann",    "B\u043Eb#5",
                                          "Cy#6",  "Ann\u2800#7", "Dee",        "Cy#6",  "Bob#4x", "Ann#1"};
  // Each report replaces the model's whole list, so the friends are gathered here and sent again
  // in full with every new one.
  std::vector<chat::ChatFriend> friends;
  // Goes through the twelve names twice. Every fifth step adds a friend, the others whisper under
  // one of seven account keys: key 0 is "Ann#1" at step 0 and takes the eighth name at step 7.
  for (std::size_t step = 0; step < 24; ++step) {
    const std::string& name = names[step % names.size()];
    if (step % 5 == 4) {
      friends.push_back(pal(name));
      (void)model.apply(ChatEvent::Friends{friends}, "", false);
    } else {
      // Keys repeat, so some steps rename a partner.
      const chat::WhisperPartner partner{chat::PartnerKey::Account{std::uint32_t(step % 7)}, name};
      (void)model.apply(ChatEvent::Whisper{partner, "hi", false}, "1:05 PM", false);
    }
    for (const auto& [key, partner] : model.conversation_partners()) {
      // A listing wins over the name kept with the conversation, as in the title itself.
      const chat::ChatFriend* known = conversation_partner(key, model.friends());
      const std::string name_shown = known ? known->name : partner.name;
      // The names a title must be told apart from: those of the other conversations and of the
      // friends, without the entries that have this key. Counting the person's own entry would
      // make the name clash with itself.
      std::vector<std::string> others;
      for (const auto& [other, with] : model.conversation_partners())
        if (other != key) others.push_back(with.name);
      for (const chat::ChatFriend& f : model.friends())
        if (f.key != key) others.push_back(f.name);
      std::string expected = conversation_label(name_shown, others);
      if (!known) expected += " (not a friend)";
      EXPECT_EQ(model.conversation_title(key), expected) << "step " << step << ", " << describe_key(key);
    }
    std::vector<std::string> titles;
    for (const chat::PartnerKey& key : model.whisper_rows()) titles.push_back(model.conversation_title(key));
    // The rows are compared as shown, suffix included, and by bytes, so a name that begins with a
    // Cyrillic letter sorts after the Latin ones.
    EXPECT_TRUE(std::is_sorted(titles.begin(), titles.end())) << "step " << step;
    EXPECT_EQ(titles.size(), model.conversations().size());
  }
}

// A channel line or an idle record cannot reach the social model at all.
static_assert(!std::is_constructible_v<SocialEvent, ChatEvent::Message>);
static_assert(!std::is_constructible_v<SocialEvent, ChatEvent::Idle>);

TEST(SocialModel, FriendsAndBlockedAccountsReplaceTheLastList) {
  SocialModel model;
  const std::vector<chat::ChatFriend> two = {pal("Ann#1", chat::PresenceState::Available),
                                             pal("Bob#2", chat::PresenceState::Unknown)};
  const std::vector<chat::BlockedAccount> blocked = {{"Zed", std::nullopt, 42}};
  // The two lists differ in how they treat repeats: an equal friends list gives no record, while
  // each report of blocked accounts gives one even when nothing in it changed.
  run(model,
      {
          {"a first list", event(ChatEvent::Friends{two}), {FriendsChanged{}}},
          {"a presence echo that changes nothing", event(ChatEvent::Friends{two}), {}},
          {"Bob comes online",
           event(ChatEvent::Friends{
               {pal("Ann#1", chat::PresenceState::Available), pal("Bob#2", chat::PresenceState::Available)}}),
           {FriendsChanged{}}},
          {"blocked accounts, each report redrawn", event(ChatEvent::BlockedAccounts{blocked}), {BlockedChanged{}}},
          {"the same report again", event(ChatEvent::BlockedAccounts{blocked}), {BlockedChanged{}}},
      });
  EXPECT_EQ(model.friends().at(1).presence_state, chat::PresenceState::Available);
  EXPECT_EQ(model.blocked_accounts(), blocked);
}

TEST(SocialModel, GroupsNameTheirInvitationsOnce) {
  SocialModel model;
  // Only the name, the id and the membership vary between steps; the remaining details stay the
  // same so that they cannot be the cause of a record.
  const auto update = [](std::uint32_t id, std::optional<std::string> name, bool member) {
    return event(ChatEvent::GroupUpdate{std::move(name), id, false, member, 1, 8});
  };
  // Tags count invitations, not groups: two to group 7 take 1 and 2, and the one to group 8 takes
  // 3. A card takes the first name that is not empty and keeps it, so "Crew 2" renames the group
  // but neither card. The user's own groups are reported when 7 enters the set and not again on
  // the second update.
  run(model, {
                 {"a page of public channels",
                  event(ChatEvent::ConferenceDescriptions{{1034, 1027}, false}),
                  {ConferencesChanged{}}},
                 {"the last page sorts them",
                  event(ChatEvent::ConferenceDescriptions{{1033, 1027}, true}),
                  {ConferencesChanged{}}},
                 {"an invitation takes the first tag", event(ChatEvent::GroupInvitation{7}), {InvitationAdded{1}}},
                 {"a second to the same group", event(ChatEvent::GroupInvitation{7}), {InvitationAdded{2}}},
                 {"one to a group named empty", event(ChatEvent::GroupInvitation{8}), {InvitationAdded{3}}},
                 {"the user's own group, named: both cards take the name",
                  update(7, "Crew", true),
                  {OwnGroupsChanged{}, GroupNamed{7, "Crew"}, InvitationRenamed{1}, InvitationRenamed{2}}},
                 {"renamed later: cards keep the name they took", update(7, "Crew 2", true), {GroupNamed{7, "Crew 2"}}},
                 {"an empty name names no card", update(8, "", false), {GroupNamed{8, ""}}},
                 {"details without a name", update(9, std::nullopt, false), {}},
                 {"a search answers", event(ChatEvent::GroupSearchResults{{9, 7}}), {SearchResultsChanged{}}},
                 {"an answered invitation goes",
                  [](SocialModel& m) { return m.remove_invitation(1); },
                  {InvitationRemoved{1}}},
                 {"and only once", [](SocialModel& m) { return m.remove_invitation(1); }, {}},
                 {"a new search clears the results",
                  [](SocialModel& m) { return m.clear_search_results(); },
                  {SearchResultsChanged{}}},
                 {"cleared already", [](SocialModel& m) { return m.clear_search_results(); }, {}},
             });
  // The pages {1034, 1027} and {1033, 1027} are joined, 1027 is kept once and the result is in
  // ascending order.
  EXPECT_EQ(model.conference_ids(), (std::vector<std::uint32_t>{1027, 1033, 1034}));
  // Groups 8 and 9 were updated as well, but without membership, so they stay out of this set.
  EXPECT_EQ(model.own_groups(), (std::set<std::uint32_t>{7}));
  EXPECT_EQ(model.group_names().at(7), (GroupName{"Crew 2", false, 1, 8}));
  ASSERT_NE(model.invitation(2), nullptr);
  EXPECT_EQ(model.invitation(2)->group_name, "Crew");
  // The empty name for group 8 is stored as the group's name, yet the invitation still has none.
  EXPECT_EQ(model.invitation(3)->group_name, std::nullopt);
  EXPECT_EQ(model.invitation(1), nullptr);
}

TEST(SocialModel, ANewSessionAndASignOutForgetWhatTheyMust) {
  SocialModel model;
  // Puts something into each part of the model. It runs twice because the first half of the test
  // empties some parts, and the sign-out needs all of them filled.
  const auto fill = [&] {
    for (const SocialEvent& e : std::vector<SocialEvent>{
             ChatEvent::Friends{{pal("Ann#1")}}, ChatEvent::BlockedAccounts{{{"Zed", std::nullopt, 42}}},
             ChatEvent::ConferenceDescriptions{{1027}, true}, ChatEvent::GroupUpdate{"Crew", 7, false, true, 1, 8},
             ChatEvent::GroupSearchResults{{7}}, ChatEvent::GroupInvitation{7},
             ChatEvent::Whisper{{key_of("Ann#1"), "Ann#1", 3}, "hi", false}})
      (void)model.apply(e, "1:05 PM", false);
    (void)model.open_conversation(partner_of("Ann#1"));
  };
  fill();
  // Forgetting a list reports it even when it is already empty: the blocked accounts are gone
  // after the first step and are named again in the second. reset_groups reports only what it
  // really cleared, so calling it again gives nothing.
  run(model, {
                 {"a new session drops the last one's blocked accounts",
                  [](SocialModel& m) { return m.forget_blocked_accounts(); },
                  {BlockedChanged{}}},
                 {"a sign-in on the login page drops both lists",
                  [](SocialModel& m) { return m.forget_session_lists(); },
                  {FriendsChanged{}, BlockedChanged{}}},
                 {"and its groups",
                  [](SocialModel& m) { return m.reset_groups(); },
                  {ConferencesChanged{}, OwnGroupsChanged{}, SearchResultsChanged{}}},
                 {"nothing left to reset", [](SocialModel& m) { return m.reset_groups(); }, {}},
             });
  EXPECT_FALSE(model.conversations().empty()) << "whispers outlive a session";
  // Only the membership and the search results went with reset_groups; the name learned for group
  // 7 is still there.
  EXPECT_EQ(model.group_names().size(), 1u) << "so do group names";
  EXPECT_EQ(model.group_invitations().size(), 1u);

  fill();
  // The records are compared in order, so a change in the order of clearing shows up here.
  // Forgetting the invitations is reported even when there are none left.
  run(model, {{"signing out",
               [](SocialModel& m) { return m.forget_account(); },
               {GroupNamesCleared{}, ConversationsCleared{}, FriendsChanged{}, BlockedChanged{}, InvitationsCleared{}}},
              {"invitations forgotten again still clear every card",
               [](SocialModel& m) { return m.forget_invitations(); },
               {InvitationsCleared{}}}});
  EXPECT_TRUE(model.conversations().empty());
  EXPECT_TRUE(model.unread_whispers().empty());
  EXPECT_TRUE(model.conversation_partners().empty()) << "where the last account's replies went";
  EXPECT_EQ(model.open_conversation(), std::nullopt);
  EXPECT_TRUE(model.group_names().empty());
  EXPECT_TRUE(model.group_invitations().empty());
  EXPECT_TRUE(model.friends().empty());
  EXPECT_TRUE(model.blocked_accounts().empty());
  // Each call of fill() added an invitation, which took tags 1 and 2. Signing out removed both but
  // did not set the counter back, so a card still on its way out cannot share a tag with a new
  // one.
  EXPECT_EQ(model.take_toast_tag(), 3u) << "tags are never reused";
}

}  // namespace

namespace {

// A person's conversations under other identities become one when a friends
// list or a line names them together: lines in the order they came, unread
// lines added up, the open one still open under her key.
TEST(SocialModel, ThePersonsConversationsBecomeOneInTheOrderTheirLinesCame) {
  SocialModel model;
  // Three identities of one person. Nothing in the first whispers connects them, so her lines
  // start out in separate conversations.
  const chat::PartnerKey toon = key_of("Juniper");
  const chat::PartnerKey account = chat::PartnerKey::Account{77};
  const chat::PartnerKey character = chat::PartnerKey::Character{{1, 0x5332, 1, 3001}};
  const chat::WhisperPartner by_account{account, "Juniper", 331};
  chat::ChatFriend listed = pal("Juniper#4");
  listed.key = character;
  // The aliases are what joins the conversations; the listing's name, "Juniper#4", is not the one
  // she whispers under.
  listed.aliases = {account, toon};
  // The unread numbers are added up: 2 under the name and 0 under the account, which was opened in
  // between, give 2. Each old key gets its own rekey record, so a view that holds either of them
  // can follow to the new one.
  run(model, {
                 {"from her character, not placed",
                  whisper("Juniper", "one", false, false),
                  {ConversationChanged{toon}, UnreadChanged{toon, 1}}},
                 {"from her account",
                  whisper(by_account, "two", false, false),
                  {ConversationChanged{account}, UnreadChanged{account, 1}}},
                 {"her account's conversation read",
                  [&](SocialModel& m) { return m.open_conversation(by_account); },
                  {OpenConversationChanged{account}, UnreadChanged{account, 0}}},
                 {"from her character again",
                  whisper("Juniper", "three", false, false),
                  {ConversationChanged{toon}, UnreadChanged{toon, 2}}},
                 {"listed by her character, known by both",
                  [&](SocialModel& m) { return m.apply(ChatEvent::Friends{{listed}}, {}, false); },
                  {FriendsChanged{}, ConversationRekeyed{account, character}, ConversationRekeyed{toon, character},
                   ConversationChanged{character}, UnreadChanged{character, 2}}},
             });
  ASSERT_EQ(model.conversations().size(), 1u);
  std::vector<std::string> texts;
  for (const ConversationLine& line : model.conversations().at(character)) texts.push_back(line.text);
  // Her lines alternated between the two conversations, and appending one to the other would put
  // "two" first or last. The stamps are all 1:05 PM, so they cannot give this order either.
  EXPECT_EQ(texts, (std::vector<std::string>{"one", "two", "three"}));
  // The user had opened the account's conversation; it stays open under the key that replaced it.
  EXPECT_EQ(model.open_conversation(), character);
  EXPECT_EQ(model.whisper_rows(), std::vector<chat::PartnerKey>{character});
  EXPECT_FALSE(model.conversation_not_a_friend(character));
  EXPECT_EQ(model.conversation_partner(character)->key, character);

  // Off the list, her line names all three of her identities: still one
  // conversation, under the key she wrote by.
  chat::WhisperPartner placed = by_account;
  // With the friends list emptied below, no listing says who she is, so the line has to bring its
  // identities along for the conversation to be found.
  placed.identities = {account, character, toon};
  (void)model.apply(ChatEvent::Friends{{}}, {}, false);
  // The conversation changes key again, this time to the account she wrote from. It is reported as
  // changed twice: a rekey brings such a record, as in the friends step above, and so does the new
  // line.
  run(model, {{"from her account, a stranger again",
               whisper(placed, "four", false, true),
               {ConversationRekeyed{character, account}, ConversationChanged{account}, ConversationChanged{account}}}});
  ASSERT_EQ(model.conversations().size(), 1u);
  // All three earlier lines came along with the change of key, and "four" was added to them.
  EXPECT_EQ(model.conversations().at(account).size(), 4u);
  EXPECT_EQ(model.open_conversation(), account);
  EXPECT_TRUE(model.conversation_not_a_friend(account));
}

// Whose sign-in it is decides whether the last account's lists stay: the
// same account keeps them, another forgets them, and one the service does
// not name is anyone's after the login page.
TEST(SocialModel, ASignInKeepsTheListsUnlessItMayBeAnotherAccounts) {
  using Account = std::optional<app::connection::SignedInAccount>;
  // The two differ only in their second number, so a comparison that stopped at the first would
  // take bob for ann.
  const Account ann{{1, 5}}, bob{{1, 6}};
  struct Case {
    const char* what;
    bool login_page;
    Account signed_in;
    bool kept;
  };
  // The login page matters only when the service names no account: then it decides between keeping
  // and forgetting. A named account is compared with the last one, whichever way the sign-in went.
  const Case cases[] = {
      {"the same account from the stored sign-in", false, ann, true},
      {"the same account on the login page", true, ann, true},
      {"another account", false, bob, false},
      {"another account on the login page", true, bob, false},
      {"an account the service does not name", false, std::nullopt, true},
      {"an account the service does not name, on the login page", true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SocialModel model;
    (void)model.sign_in_starting();
    // This sign-in only tells the model whose lists the next two calls fill; nothing is stored
    // yet, so nothing is reported.
    EXPECT_EQ(model.signed_in_as(ann), SocialChanges{}) << "nobody's lists before";
    (void)model.apply(ChatEvent::Friends{{pal("Ann#1")}}, {}, false);
    (void)model.apply(ChatEvent::BlockedAccounts{{{"Zed", std::nullopt, 42}}}, {}, false);
    (void)model.sign_in_starting();
    // Comes after the sign-in has started and before its account is known, the only stretch in
    // which the answer below still depends on it.
    if (c.login_page) model.login_page_opened();
    EXPECT_EQ(model.friends().size(), 1u) << "until it is known whose sign-in it is";
    const SocialChanges changes = model.signed_in_as(c.signed_in);
    EXPECT_EQ(model.friends().size(), c.kept ? 1u : 0u);
    // Keeping the lists is silent, while forgetting them reports both, friends first, so that the
    // views empty their rows.
    EXPECT_EQ(changes, (c.kept ? SocialChanges{} : SocialChanges{FriendsChanged{}, BlockedChanged{}}));
  }
}

// A conversation under a character's name from an earlier connection is
// whoever had the name then: a line the session files under that name now,
// received or the server's copy of a whisper of ours, starts a conversation
// of its own, and the earlier one moves out of its way, read apart while
// both have the name; what the user writes in the earlier one stays there.
TEST(SocialModel, ANameFromAnEarlierConnectionKeepsItsConversationWhoeverWritesUnderItNow) {
  struct Case {
    const char* what;
    bool outgoing;
  };
  // Both directions must split the conversation; a rule that looked only at received lines would
  // put our own new whisper under the earlier person's lines.
  for (const Case c : {Case{"a line received", false}, Case{"the server's copy of a whisper of ours", true}}) {
    SCOPED_TRACE(c.what);
    SocialModel model;
    chat::WhisperPartner raven = partner_of("Raven");
    // The line names the character as its only identity, so nothing in it could connect this Raven
    // with one from another connection.
    raven.identities = {raven.key};
    (void)model.apply(ChatEvent::Whisper{raven, "nice game", false}, "1:05 PM", false);
    (void)model.sign_in_starting();
    // The conversation is still under the plain key here, but since a new sign-in has started the
    // name may belong to somebody else, so it cannot be written to.
    EXPECT_FALSE(model.addressable(raven.key));

    (void)model.apply(ChatEvent::Whisper{raven, "guess who", c.outgoing}, "1:06 PM", false);
    // The same character with a further number, 1, which keeps this key apart from raven.key. The
    // earlier conversation moved to it, and the new line took the plain key.
    const chat::PartnerKey earlier = chat::PartnerKey::Toon{{1, 0x5332, 1, "Raven"}, 1};
    ASSERT_EQ(model.conversations().size(), 2u);
    EXPECT_EQ(model.conversations().at(earlier).front().text, "nice game");
    EXPECT_EQ(model.conversations().at(raven.key).front().text, "guess who");
    // Both would read "Raven" without the added word, and the user could not tell which of them
    // can still be written to.
    EXPECT_EQ(model.conversation_title(earlier), "Raven (earlier) (not a friend)");
    EXPECT_EQ(model.conversation_title(raven.key), "Raven (not a friend)");
    EXPECT_FALSE(model.addressable(earlier));
    // The line that just came under the name makes the plain key one that can be written to again;
    // the earlier conversation stays closed to replies.
    EXPECT_TRUE(model.addressable(raven.key));

    // Written in the earlier one, where it is given up.
    (void)model.apply(ChatEvent::Whisper{*model.conversation_partner(earlier), "rematch?", true}, "1:07 PM", false);
    // "rematch?" joins "nice game", because the partner stored with the earlier conversation
    // carries its moved key. Under the plain key there is still only "guess who".
    EXPECT_EQ(model.conversations().at(earlier).size(), 2u);
    EXPECT_EQ(model.conversations().at(raven.key).size(), 1u);
  }
}

}  // namespace
