// A friend reads as a friend at every moment, and a stranger as a stranger:
// whom a conversation is with, and whether the window marks them
// " (not a friend)", follow the friends list as it is now (the stories of
// friend_stories.hpp).

#include "friend_stories.hpp"

namespace {

using namespace friend_stories;
using chat::PartnerKey;

// Each step expects a partner key, whether they are marked, and a line count. The conversation is
// opened once and stays open, so the title and headers must change as the list does. The counts
// run 0, 0, 1, 1, 2, 2: only whispers add lines, and befriending or unfriending neither adds nor
// drops one.
TEST(FriendMark, BefriendedAndUnfriendedWhileHerConversationIsOpen) {
  Story w;
  play(w, {
              {"a friend; her conversation opened from the list, empty",
               [](Story& w) {
                 // Her presence ties handle 2101 to account 21, so her later whispers, which carry
                 // just a character name, can be filed under the same key as the friend listed by
                 // account.
                 w.session->presence_of(kKerrigan);
                 w.session->friends_page({add(account(21), "Kerrigan#2")});
                 w.deliver();
                 w.show_list();
                 // Opened by friend name, since a conversation without lines has no whisper row.
                 // The lookup reads the window's friends list, so the page must be delivered
                 // first.
                 w.open_friend("Kerrigan#2");
               },
               {{kKerriganKey, false, 0}},
               kKerriganKey},
              {"she leaves the list",
               [](Story& w) {
                 w.session->friends_page({remove(account(21))});
                 w.deliver();
               },
               {{kKerriganKey, true, 0}},
               kKerriganKey},
              {"she whispers, a stranger now",
               [](Story& w) {
                 // This queues the record and notes whom to answer for when the session asks about
                 // the name; nothing reaches the window until deliver.
                 w.session->whisper_from(kKerrigan, "still there?");
                 w.deliver();
               },
               {{kKerriganKey, true, 1}},
               kKerriganKey},
              {"befriended again",
               [](Story& w) {
                 w.session->friends_page({add(account(21), "Kerrigan#2")});
                 w.deliver();
               },
               {{kKerriganKey, false, 1}},
               kKerriganKey},
              {"she writes as a friend",
               [](Story& w) {
                 w.session->whisper_from(kKerrigan, "good to be back");
                 w.deliver();
               },
               {{kKerriganKey, false, 2}},
               kKerriganKey},
              {"unfriended",
               [](Story& w) {
                 w.session->friends_page({remove(account(21))});
                 w.deliver();
               },
               {{kKerriganKey, true, 2}},
               kKerriganKey},
          });
}

TEST(FriendMark, AFriendStaysAFriendAcrossAReconnect) {
  Story w;
  play(w, {
              {"a friend whispers; her conversation open",
               [](Story& w) {
                 w.session->presence_of(kKerrigan);
                 w.session->friends_page({add(account(21), "Kerrigan#2")});
                 w.session->whisper_from(kKerrigan, "ready?");
                 w.deliver();
                 w.show_list();
                 // Her whisper has given her a row, so the conversation can be opened by key here.
                 w.open_row(kKerriganKey);
               },
               {{kKerriganKey, false, 1}},
               kKerriganKey},
              {"the connection dropped and came back; the new session's list not yet sent",
               [](Story& w) {
                 // The new session starts with no friends and no presences, yet she must stay
                 // unmarked: an unsent list is not an empty one. The panel is toggled afresh, so
                 // her conversation is opened again.
                 w.reconnect();
                 w.open_row(kKerriganKey);
               },
               {{kKerriganKey, false, 1}},
               kKerriganKey},
              {"she whispers before the list comes",
               [](Story& w) {
                 // The presence is sent again because the new session has seen none; her whisper
                 // needs it to land under account 21 and take the count from 1 to 2.
                 w.session->presence_of(kKerrigan);
                 w.session->whisper_from(kKerrigan, "lost you for a moment");
                 w.deliver();
               },
               {{kKerriganKey, false, 2}},
               kKerriganKey},
              {"the new session's list arrives",
               [](Story& w) {
                 w.session->friends_page({add(account(21), "Kerrigan#2")});
                 w.deliver();
               },
               {{kKerriganKey, false, 2}},
               kKerriganKey},
              {"again, and this time the new list no longer names her",
               [](Story& w) {
                 w.reconnect();
                 w.open_row(kKerriganKey);
                 // No removal is sent for account 21. Her absence from the new session's list is
                 // what marks her, while her two lines stay.
                 w.session->friends_page({add(account(5), "Artanis#1")});
                 w.deliver();
               },
               {{kKerriganKey, true, 2}},
               kKerriganKey},
          });
}

TEST(FriendMark, AFriendListedByCharacterIsOneConversationWhateverAccountHerPresenceNames) {
  Story w;
  play(w, {
              {"listed by her character, she whispers from it; her presence names her account",
               [](Story& w) {
                 w.session->presence_of(kNova);
                 // Listed by handle 7001 while her presence names account 99, so the expected key
                 // is the character; a second conversation under account 99 would show as an extra
                 // row and fail the step.
                 w.session->friends_page({add(character(kNova.handle), "Nova#3")});
                 w.session->whisper_from(kNova, "on the way");
                 w.deliver();
                 w.show_list();
               },
               {{kNovaKey, false, 1}},
               std::nullopt},
              {"opened from the list", [](Story& w) { w.open_friend("Nova#3"); }, {{kNovaKey, false, 1}}, kNovaKey},
              {"she whispers again",
               [](Story& w) {
                 w.session->whisper_from(kNova, "two minutes");
                 w.deliver();
               },
               {{kNovaKey, false, 2}},
               kNovaKey},
          });
}

TEST(FriendMark, AFormerFriendMergedByCaseWhispersInAConversationOfHisOwn) {
  Story w;
  play(w, {
              {"two friends whose names differ in case are one; he whispers",
               [](Story& w) {
                 w.session->presence_of(kZeratul);
                 // Accounts 5 and 6 become one friend keyed by account 5, so a whisper from
                 // account 6 counts as a line with kArtanisKey.
                 w.session->friends_page({add(account(5), "Artanis#1"), add(account(6), "ARTANIS#1")});
                 w.session->whisper_from(kZeratul, "it's me");
                 w.deliver();
                 w.show_list();
                 w.open_row(kArtanisKey);
               },
               {{kArtanisKey, false, 1}},
               kArtanisKey},
              {"he leaves the list and whispers again",
               [](Story& w) {
                 // The removal is queued ahead of the whisper, so the whisper finds account 6
                 // already a stranger and starts a marked conversation of its own. Account 5 is
                 // still listed: that conversation keeps its one line, unmarked, and stays on
                 // screen.
                 w.session->friends_page({remove(account(6))});
                 w.session->whisper_from(kZeratul, "not anymore");
                 w.deliver();
               },
               {{kArtanisKey, false, 1}, {kZeratulKey, true, 1}},
               kArtanisKey},
              {"his conversation opened",
               [](Story& w) { w.open_row(kZeratulKey); },
               {{kArtanisKey, false, 1}, {kZeratulKey, true, 1}},
               kZeratulKey},
          });
}

}  // namespace
