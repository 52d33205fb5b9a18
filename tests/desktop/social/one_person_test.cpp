// A conversation is with a person: whatever identity her lines, her friends
// entry or her row came under, she has one conversation, with her lines in
// the order they came and the mark her standing calls for now; a friend
// merged with another by the case of their names is one only while the list
// has them so; and a sign-in keeps her a friend until it is known to be
// another account's (the stories of friend_stories.hpp).

#include "friend_stories.hpp"

namespace {

using namespace friend_stories;
using chat::PartnerKey;

// Her conversation starts under the account her presence names and must move to the key of her
// friends entry. After the add, the rows expect kJuniperAccount unmarked with 0 lines, so the line
// moved and was not copied.
TEST(OnePerson, AStrangerBefriendedByHerCharacterIsOneConversationWithHerEarlierLines) {
  Story w;
  play(w, {
              {"a stranger whispers; her presence names her account; her conversation open",
               [](Story& w) {
                 // Comes before the whisper because it ties her character to an account; the first
                 // row is therefore expected under kJuniperAccount.
                 w.session->presence_of(kJuniper);
                 w.session->whisper_from(kJuniper, "hello?");
                 w.deliver();
                 w.show_list();
                 w.open_row(kJuniperAccount);
               },
               {{kJuniperAccount, true, 1}},
               kJuniperAccount},
              {"the user adds her by her character",
               [](Story& w) {
                 // This entry names her character and no account. In this story the earlier
                 // presence is what links the two, so the entry can claim the conversation filed
                 // by account.
                 w.session->friends_page({add(character(kJuniper.handle), "Juniper#4")});
                 // Nothing is clicked here, yet the open conversation is expected to change from
                 // kJuniperAccount to kJuniperKey: the view follows the person when her key
                 // changes.
                 w.deliver();
               },
               {{kJuniperKey, false, 1, {"hello?"}}, {kJuniperAccount, false, 0}},
               kJuniperKey},
              {"she whispers again",
               [](Story& w) {
                 // The same sender as in the first step now files under the friend's key:
                 // kJuniperKey goes from 1 line to 2 and kJuniperAccount stays at 0.
                 w.session->whisper_from(kJuniper, "thanks for the add");
                 w.deliver();
               },
               {{kJuniperKey, false, 2, {"hello?", "thanks for the add"}}, {kJuniperAccount, false, 0}},
               kJuniperKey},
              {"opened from her friend row",
               [](Story& w) {
                 w.show_list();
                 // Opening by friend row, not by conversation row, must reach the same two lines
                 // and not start an empty conversation beside them.
                 w.open_friend("Juniper#4");
               },
               {{kJuniperKey, false, 2, {"hello?", "thanks for the add"}}, {kJuniperAccount, false, 0}},
               kJuniperKey},
          });
}

// Two accounts become one entry here, so a conversation that began under the second account has to
// be found again under the first one's key.
TEST(OnePerson, TheSecondOfTwoFriendsMergedByCaseBringsHisConversationFromBefore) {
  Story w;
  play(w, {
              {"he whispers while a stranger; his conversation open",
               [](Story& w) {
                 w.session->presence_of(kZeratul);
                 w.session->whisper_from(kZeratul, "anyone there?");
                 w.deliver();
                 w.show_list();
                 w.open_row(kZeratulKey);
               },
               {{kZeratulKey, true, 1}},
               kZeratulKey},
              {"the list names him after Artanis, in other letter case: one entry",
               [](Story& w) {
                 // Order matters: account 5 comes first, so the merged entry goes by kArtanisKey
                 // and the name Artanis#1. Account 6 differs from it in letter case alone and
                 // joins it, bringing his one line along.
                 w.session->friends_page({add(account(5), "Artanis#1"), add(account(6), "ARTANIS#1")});
                 w.deliver();
               },
               {{kArtanisKey, false, 1, {"anyone there?"}}, {kZeratulKey, false, 0}},
               kArtanisKey},
              {"he whispers again",
               [](Story& w) {
                 // The sender is still Zeratul, but while the list merges the two his line counts
                 // for kArtanisKey, 1 then 2, and none returns to kZeratulKey.
                 w.session->whisper_from(kZeratul, "found you");
                 w.deliver();
               },
               {{kArtanisKey, false, 2, {"anyone there?", "found you"}}, {kZeratulKey, false, 0}},
               kArtanisKey},
              {"opened from the entry's friend row",
               [](Story& w) {
                 w.show_list();
                 w.open_friend("Artanis#1");
               },
               {{kArtanisKey, false, 2, {"anyone there?", "found you"}}, {kZeratulKey, false, 0}},
               kArtanisKey},
          });
}

// Artanis#1 and ARTANIS#1 are one entry, and the second, writing as Zeratul,
// is filed in her conversation. Once the list no longer has them as one (he
// leaves it, or it names him anew), his later lines are his own, and her
// conversation, opened and written to, stays hers: his lines do not follow
// whatever her newest line was.
TEST(OnePerson, TheSecondOfAMergedPairIsHisOwnOnceTheListPartsThem) {
  // Account 5 matches the first friend added below. Her presence id, 305, is what the reply near
  // the end must be sent to, which shows it went to her and not to Zeratul.
  const Person artanis{{1, 0x5332, 1, "Artanis"}, {1, 0x5332, 1, 5005}, 305, 5};
  struct Case {
    const char* what;
    // Sent alone as a later page. It changes account 6 and leaves account 5 listed, which is why
    // her row stays unmarked afterwards.
    native::model::FriendUpdate parting;
    // The not-a-friend mark expected on his own conversation: set once he is removed, clear when
    // he is listed again as Zeratul#2.
    bool his_mark;
    // The way in differs by case: once removed he is reached by his conversation's row, while
    // under a new name he has a friend row.
    std::function<void(Story&)> open_his;
  };
  const Case cases[] = {
      {"he leaves the list", remove(account(6)), true, [](Story& w) { w.open_row(kZeratulKey); }},
      {"the list names him anew", add(account(6), "Zeratul#2"), false, [](Story& w) { w.open_friend("Zeratul#2"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Story w;
    const bool mark = c.his_mark;
    play(w, {
                {"listed as one; the second whispers",
                 [&](Story& w) {
                   // Both presences are known from the start, so the later reply has two possible
                   // targets and the test can tell them apart.
                   w.session->presence_of(artanis);
                   w.session->presence_of(kZeratul);
                   w.session->friends_page({add(account(5), "Artanis#1"), add(account(6), "ARTANIS#1")});
                   w.session->whisper_from(kZeratul, "it's me, Zeratul");
                   w.deliver();
                   w.show_list();
                 },
                 {{kArtanisKey, false, 1}},
                 std::nullopt},
                {"the list parts them",
                 [&](Story& w) {
                   // Parting the entry does not divide the past: the line he wrote while merged
                   // stays in her conversation, whose count remains 1.
                   w.session->friends_page({c.parting});
                   w.deliver();
                 },
                 {{kArtanisKey, false, 1}},
                 std::nullopt},
                {"he whispers again",
                 [](Story& w) {
                   // His first line after the parting opens a conversation of his own with 1 line.
                   // Hers must neither gain this line nor lose the earlier one.
                   w.session->whisper_from(kZeratul, "still here");
                   w.deliver();
                 },
                 {{kArtanisKey, false, 1, {"it's me, Zeratul"}}, {kZeratulKey, mark, 1, {"still here"}}},
                 std::nullopt},
                {"her conversation opened from its row",
                 [](Story& w) { w.open_row(kArtanisKey); },
                 {{kArtanisKey, false, 1, {"it's me, Zeratul"}}, {kZeratulKey, mark, 1, {"still here"}}},
                 kArtanisKey},
                {"and written to: to her",
                 [](Story& w) { w.reply("hi Artanis"); },
                 {{kArtanisKey, false, 2, {"it's me, Zeratul", "hi Artanis"}}, {kZeratulKey, mark, 1, {"still here"}}},
                 kArtanisKey,
                 {artanis.presence}},
                {"his own conversation opened",
                 [&](Story& w) {
                   w.show_list();
                   // Her conversation was open until now, so this also checks that his shows
                   // "still here" alone, without her reply or his merged line.
                   c.open_his(w);
                 },
                 {{kArtanisKey, false, 2}, {kZeratulKey, mark, 1, {"still here"}}},
                 kZeratulKey},
            });
  }
}

// Signed in as the user, a friend whispers and her conversation is open.
const Step kAFriendWhispers{"signed in; a friend whispers; her conversation open",
                            [](Story& w) {
                              // Signing in first gives the story a known account, which the later
                              // connected_as calls either repeat or replace.
                              w.sign_in_as(kUser);
                              w.session->presence_of(kKerrigan);
                              w.session->friends_page({add(account(21), "Kerrigan#2")});
                              w.session->whisper_from(kKerrigan, "ready?");
                              w.deliver();
                              w.show_list();
                              w.open_row(kKerriganKey);
                            },
                            {{kKerriganKey, false, 1}},
                            kKerriganKey};

// Nobody is known to have signed in on the page yet: the list stands.
void still_her_friend(Story& w) {
  EXPECT_FALSE(w.model().social().conversation_not_a_friend(kKerriganKey)) << "while the page signs in";
  // Exactly one entry: the list was neither emptied nor doubled.
  EXPECT_EQ(w.model().social().friends().size(), 1u);
}

// The friends entry has to outlive the gap between connecting and the new list, or her row would
// be marked as a stranger's in between.
TEST(OnePerson, TheSameAccountSigningInAgainOnTheLoginPageKeepsHerAFriend) {
  Story w;
  play(w, {
              kAFriendWhispers,
              {"the connection dropped; the user signs in again on the login page; connected, the list not yet sent",
               [](Story& w) {
                 w.sign_in_on_login_page();
                 still_her_friend(w);
                 // No friends page has come in this connection, so the check after this line rests
                 // on the entry kept from the last one.
                 w.connected_as(kUser);
                 still_her_friend(w);
                 w.open_row(kKerriganKey);
               },
               {{kKerriganKey, false, 1}},
               kKerriganKey},
              {"she whispers before the list comes",
               [](Story& w) {
                 // Her presence is sent anew but the list is not, so this whisper must join her
                 // old conversation, 1 line then 2, still unmarked.
                 w.session->presence_of(kKerrigan);
                 w.session->whisper_from(kKerrigan, "back again");
                 w.deliver();
               },
               {{kKerriganKey, false, 2}},
               kKerriganKey},
              {"the new session's list arrives",
               [](Story& w) {
                 // Repeats an entry already held; the count, mark and open conversation must come
                 // out unchanged.
                 w.session->friends_page({add(account(21), "Kerrigan#2")});
                 w.deliver();
               },
               {{kKerriganKey, false, 2}},
               kKerriganKey},
          });
}

TEST(OnePerson, AnotherAccountSigningInOnTheLoginPageForgetsTheLastOnesFriends) {
  Story w;
  play(w, {
              kAFriendWhispers,
              {"the connection dropped; another account signs in on the login page; connected",
               [](Story& w) {
                 w.sign_in_on_login_page();
                 still_her_friend(w);
                 // The turning point: the check just above still finds her a friend, and once the
                 // account is known to be another, the friends must be gone.
                 w.connected_as(kOtherUser);
                 EXPECT_TRUE(w.model().social().friends().empty()) << "the last account's friends";
                 EXPECT_TRUE(w.model().social().blocked_accounts().empty());
                 // Her conversation outlives the friends list: its one line is still there, now
                 // with the not-a-friend mark.
                 w.open_row(kKerriganKey);
               },
               {{kKerriganKey, true, 1}},
               kKerriganKey},
              {"its own list arrives, without her",
               [](Story& w) {
                 // A list that names someone else must not clear the mark on her row.
                 w.session->friends_page({add(account(5), "Artanis#1")});
                 w.deliver();
               },
               {{kKerriganKey, true, 1}},
               kKerriganKey},
          });
}

}  // namespace
