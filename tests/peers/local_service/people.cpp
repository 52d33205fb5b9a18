#include "people.hpp"

#include <algorithm>
#include <array>

namespace local_service {

namespace {

using namespace std::string_view_literals;

constexpr std::array kArtanis = {"Sure, give me ten minutes to finish this one."sv,
                                 "gg earlier! Your third base timing was great."sv,
                                 "Count me in. I'll make the lobby."sv};
constexpr std::array kFenix = {"in a game, back in 15"sv, "haha yes, that was me with the immortals"sv,
                               "one more ladder game then I'm free"sv};
constexpr std::array kKarax = {"Sorry, was afk. What's up?"sv, "I can watch a replay if you send it."sv,
                               "Tomorrow works better for me."sv};
constexpr std::array kVorazun = {"who is this?"sv, "maybe later"sv, "ok, invite me when you're ready"sv};
constexpr std::array kAlarak = {"Fine. One game."sv, "You again? Very well."sv,
                                "I don't do team games. 1v1 me instead."sv};
constexpr std::array kSelendis = {"hi! sure, what mode?"sv, "I'm practising build orders, join if you like"sv,
                                  "sounds good, see you in General"sv};
constexpr std::array kRohana = {"brb, dinner"sv, "I'm away for a bit, message me later"sv, "yes! been waiting"sv};
constexpr std::array kTalandar = {"Ready when you are."sv, "Which map?"sv, "Let me queue up first."sv};
constexpr std::array kZeratul = {"Mid-game. Talk after."sv, "I saw your last match. Patience wins."sv,
                                 "Later tonight, perhaps."sv};
constexpr std::array kNova = {"stepping away, back in a bit"sv, "haha nice, send me the replay"sv,
                              "can't right now, tomorrow?"sv};

constexpr Person kPeople[] = {
    {"Artanis", 201, 301, 5, 55, 0x78d9b94a, State::Available, kArtanis},
    {"Fenix", 202, 302, 6, 56, 0x000dd08f, State::InGame, kFenix},
    {"Karax", 203, 303, 7, 57, 0x004306a7, State::Away, kKarax},
    {"Vorazun", 204, 304, 8, 58, 0xff8284cf, State::Available, kVorazun},
    {"Alarak", 205, 305, 9, 59, 0xffa2099c, State::InGame, kAlarak},
    {"Selendis", 206, 306, 10, 60, 0x09f1c26b, State::Available, kSelendis},
    {"Rohana", 207, 307, 11, 61, 0xd31e5d84, State::Away, kRohana},
    {"Talandar", 208, 308, 12, 62, 0x000dd08f, State::Available, kTalandar},
    // Friends in no channel: online with a presence of their own.
    {"Zeratul", 0, 320, 20, 70, 0xd31e5d84, State::InGame, kZeratul},
    {"Nova", 0, 321, 21, 71, 0xff8284cf, State::Away, kNova},
};
static_assert(std::all_of(std::begin(kPeople), std::begin(kPeople) + kNamedMembers,
                          [](const Person& p) { return p.handle != 0; }));

constexpr Friend kFriends[] = {
    {"Artanis#1", 5, 55},   {"Fenix#2", 6, 56},  {"Karax#3", 7, 57},      {"Selendis#6", 10, 60},
    {"Zeratul#20", 20, 70}, {"Nova#21", 21, 71}, {"Tassadar#22", 22, 72},
};

constexpr Outcast kOutcasts[] = {
    {"Mengsk", 900}, {"Duran", 901}, {"Stukov", 902}, {"Tosh", 903}, {"Kachinsky", 904}, {"Orlan", 905},
};

constexpr std::string_view kChannelLines[] = {
    "gg",
    "glhf",
    "anyone up for a 2v2?",
    "that was close",
    "what a game",
    "who is streaming tonight?",
    "nice micro in that last one",
    "brb",
    "back",
    "is the ladder reset this week?",
    "looking for a practice partner, gold league",
    "any Zerg players want to test a build?",
    "Arcade lobby for Desert Strike in 5, join up",
    "that patch made mass void rays so annoying",
    "does anyone know when the next tournament starts?",
    "lol",
    "finally hit Diamond!",
    "need one more for a 3v3",
    "which map pool is this season?",
    "just lost to a cannon rush again",
    "anyone casting the finals tonight?",
    "first game of the day, wish me luck",
    "2v2 random partner was amazing, shout out",
    "how do you hold a 12 pool?",
    "Direct Strike anyone?",
    "good morning from Auckland",
    "ok, going to bed, gn all",
    "wp",
};

constexpr std::string_view kOpeningWhispers[] = {
    "hey, want to team up for a 2v2 later?",
    "gg earlier, that was a fun one",
    "are you on the EU ladder too?",
    "saw you in General, up for a custom game?",
    "hi! do you have a minute to watch a replay?",
    "thanks for the tip about the wall-off, it worked",
    "we need one more for our 3v3 team, interested?",
    "do you play Co-op? looking for a partner",
};

}  // namespace

std::span<const Person> people() { return kPeople; }

bool in_channels(const Person& person) { return person.handle != 0; }

std::span<const Friend> friends() { return kFriends; }

bool is_friend(const Person& person) {
  return std::any_of(std::begin(kFriends), std::end(kFriends),
                     [&](const Friend& f) { return f.account == person.account; });
}

std::span<const Outcast> outcasts() { return kOutcasts; }

std::span<const std::string_view> channel_lines() { return kChannelLines; }

std::span<const std::string_view> opening_whispers() { return kOpeningWhispers; }

}  // namespace local_service
