/*
 * Holds the cast of the simulated world as constant tables and hands them out as read-only spans.
 * The channel, friend, outcast and phrase tables are fixed at compile time; the list of people is
 * built once, on the first call of people(), by copying the named entries and appending generated
 * regulars. Channels and people are tied together by position: bit i of a person's home mask
 * stands for entry i of the channel table. Friends are tied to people by account number, and
 * regulars are told apart by their index in the list.
 */
#include "people.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace local_service {

namespace {

using namespace std::string_view_literals;

// The public channels, in the order the world lists them.
enum Channel : std::uint8_t {
  // Each value is one bit, so homes combine with |. The bit's position must equal the channel's
  // index in kPublicChannels: kArcade is 1 << 4 and Arcade is entry 4. Reordering one without the
  // other would silently move people to other channels.
  kGeneral = 1 << 0,
  kNewPlayer = 1 << 1,
  kLookingForTeam = 1 << 2,
  kGeneralChat = 1 << 3,
  kArcade = 1 << 4,
  kStrategy = 1 << 5,
  // Bit 6 is the highest in use. Person::home is eight bits wide, so one more channel fits; a
  // ninth would need a wider field there and in regular_home.
  kHeroLeague = 1 << 6,
};

// The sv suffix matters in these tables: the element type of std::array is deduced from the
// initialisers, and plain literals would give an array of const char*, which does not convert to
// the span of string_view that PublicChannel and Person hold.
constexpr std::array kGeneralLines = {
    "evening everyone"sv,
    "hello General"sv,
    "General is busy tonight"sv,
    "morning all"sv,
    "anyone from EU West here?"sv,
    "just got home, what did I miss?"sv,
    "first time in General in ages"sv,
    "hi all, back from holiday"sv,
    "who's up late?"sv,
    "greetings from Montreal"sv,
};
constexpr std::array kNewPlayerLines = {
    "just started playing, any tips?"sv,
    "what hotkeys should I learn first?"sv,
    "is it normal to get supply blocked every game?"sv,
    "which race is easiest to start with?"sv,
    "the campaign is so good"sv,
    "how do I watch my own replays?"sv,
    "tip: build workers all game"sv,
    "practise against the AI on hard first, it helps"sv,
    "don't worry about the ladder, everyone starts somewhere"sv,
    "thanks for the help earlier!"sv,
};
constexpr std::array kLookingForTeamLines = {
    "LF 2v2 partner, platinum Protoss"sv,
    "need a 4th for 4v4, join up"sv,
    "team league tryouts this Saturday, whisper me"sv,
    "looking for a Zerg for team games"sv,
    "our 3v3 team needs a Terran"sv,
    "anyone want to duo Archon mode?"sv,
    "LF chill Co-op partner, any level"sv,
    "searching for a practice partner in Masters"sv,
    "we're a casual team, all leagues welcome"sv,
    "LFG for the weekend cup"sv,
};
constexpr std::array kGeneralChatLines = {
    "what's everyone doing this weekend?"sv,
    "coffee number three, let's go"sv,
    "anyone watching the football?"sv,
    "rain all day here, perfect for ladder"sv,
    "what music do you play to?"sv,
    "my cat just walked over my keyboard mid-game"sv,
    "just ordered pizza"sv,
    "any good shows to watch lately?"sv,
    "hello from Lisbon"sv,
    "Friday, finally"sv,
};
constexpr std::array kArcadeLines = {
    "Arcade lobby for Desert Strike in 5, join up"sv,
    "Direct Strike anyone?"sv,
    "Nexus Wars lobby open"sv,
    "who wants to play Squadron TD?"sv,
    "need two for Phantom Mode"sv,
    "Zone Control, room for 3 more"sv,
    "anyone know a good new arcade map?"sv,
    "hosting Marine Arena in a minute"sv,
    "Mafia lobby starting, 4 more needed"sv,
    "Starcode lobby is up, join"sv,
};
constexpr std::array kStrategyLines = {
    "how do you scout a proxy barracks in time?"sv,
    "3 hatch before pool is greedy but it works"sv,
    "blink stalkers hit at 6:30 if you cut probes"sv,
    "vs mech I just go skytoss now"sv,
    "widow mines are why I quit Zerg"sv,
    "when do you take the fourth base in PvZ?"sv,
    "chargelot archon immortal is still the answer"sv,
    "reaper expand is the safest opener, I think"sv,
    "what's the best answer to mass liberators?"sv,
    "the queen walk is underrated"sv,
};
constexpr std::array kHeroLeagueLines = {
    "anyone queueing team league tonight?"sv,
    "our team needs a Protoss for Hero League"sv,
    "who's playing in the league final?"sv,
    "Hero League week 4 schedule is up"sv,
    "gg to the other team, close series"sv,
    "need a sub for Thursday's match"sv,
    "league sign-ups close Sunday"sv,
    "standings are tight this season"sv,
    "our ace match is at 9"sv,
    "who wants to scrim before league night?"sv,
};

// The order here, not the number, is what home masks refer to. The numbers are neither ascending
// nor without gaps (1033 comes first, 1029 is absent), so an index can't be worked out from a
// number. The lines are spans into the arrays above, which live as long as the program.
constexpr PublicChannel kPublicChannels[] = {
    {1033, "General", kGeneralLines},
    {1034, "New Player", kNewPlayerLines},
    {1027, "Looking for Team", kLookingForTeamLines},
    {1028, "General Chat", kGeneralChatLines},
    {1030, "Arcade", kArcadeLines},
    {1031, "StarCraft II Strategy", kStrategyLines},
    {1032, "Hero League", kHeroLeagueLines},
};

// Asking who wrote: an answer to a stranger's whisper only.
constexpr std::string_view kWhoIsThis = "who is this?";
// Named constants, so that the answer lists of Vorazun and of the regulars and the kAskingWho list
// share one wording and can be matched by text.
constexpr std::string_view kHiWhosThis = "hi! who's this?";
// An answer that asks who wrote must be listed here as well as in a person's answers; otherwise
// nothing marks it as unfit for someone already known.
constexpr std::array kAskingWho = {kWhoIsThis, kHiWhosThis};

constexpr std::array kArtanis = {"Sure, give me ten minutes to finish this one."sv,
                                 "gg earlier! Your third base timing was great."sv,
                                 "Count me in. I'll make the lobby."sv};
constexpr std::array kFenix = {"in a game, back in 15"sv, "haha yes, that was me with the immortals"sv,
                               "one more ladder game then I'm free"sv};
constexpr std::array kKarax = {"Sorry, was afk. What's up?"sv, "I can watch a replay if you send it."sv,
                               "Tomorrow works better for me."sv};
constexpr std::array kVorazun = {kWhoIsThis, "maybe later"sv, "ok, invite me when you're ready"sv};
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
// One list shared by all the regulars: each regular's answers span points to this same array.
constexpr std::array kRegularAnswers = {"sure, give me a minute"sv, kHiWhosThis,    "maybe later, in a game"sv,
                                        "ok, invite me"sv,          "haha hello"sv, "not tonight, sorry"sv};

// Values follow Person's field order: name, handle, presence, account, profile, portrait, state,
// answers, home. Artanis has home 1 | 4 | 32 = 37, that is entries 0, 2 and 5 of kPublicChannels.
// The order of rows counts too: the first kNamedMembers must be those in channels, and the friends
// without a handle come after them.
constexpr Person kNamed[] = {
    {"Artanis", 201, 301, 5, 55, 0x78d9b94a, State::Available, kArtanis, kGeneral | kLookingForTeam | kStrategy},
    {"Fenix", 202, 302, 6, 56, 0x000dd08f, State::InGame, kFenix, kGeneral | kArcade | kHeroLeague},
    {"Karax", 203, 303, 7, 57, 0x004306a7, State::Away, kKarax, kGeneral | kNewPlayer | kStrategy},
    {"Vorazun", 204, 304, 8, 58, 0xff8284cf, State::Available, kVorazun, kGeneral | kLookingForTeam | kArcade},
    {"Alarak", 205, 305, 9, 59, 0xffa2099c, State::InGame, kAlarak, kGeneral | kGeneralChat | kHeroLeague},
    {"Selendis", 206, 306, 10, 60, 0x09f1c26b, State::Available, kSelendis, kGeneral | kNewPlayer | kLookingForTeam},
    {"Rohana", 207, 307, 11, 61, 0xd31e5d84, State::Away, kRohana, kGeneral | kGeneralChat | kArcade},
    {"Talandar", 208, 308, 12, 62, 0x000dd08f, State::Available, kTalandar, kGeneral | kStrategy | kHeroLeague},
    // Friends in no channel: online with a presence of their own.
    {"Zeratul", 0, 320, 20, 70, 0xd31e5d84, State::InGame, kZeratul, 0},
    {"Nova", 0, 321, 21, 71, 0xff8284cf, State::Away, kNova, 0},
};
// Stops the build if one of the first kNamedMembers rows has no handle or is not at home in
// General, for instance when a friend in no channel is inserted too early. It does not look at the
// rows after them.
static_assert(std::all_of(std::begin(kNamed), std::begin(kNamed) + kNamedMembers,
                          [](const Person& p) { return p.handle != 0 && (p.home & kGeneral); }));

// The regulars: generated names, handles, presences, accounts and profiles
// of their own (clear of the named members' and of the crowd's), the
// catalogue's portraits in turn, and homes spread so that every channel
// has some of them and no two channels the same ones.
constexpr std::string_view kRegularNames[kRegulars] = {
    "Halcyon", "Mizuki",  "Ostrava", "PylonPete", "Juniper", "Crux",   "Tamsin",  "Wrenfield",
    "Okapi",   "Solenne", "Brisk",   "Marlow",    "Quill",   "Ysolde", "Dunmore", "Kestrel",
    "Pibble",  "Ravelin", "Sunniva", "Tobin",     "Vesper",  "Waylon", "Zinnia",  "Greyhaven",
};
// The same seven keys the named members use, so a portrait alone does not identify a person.
constexpr std::uint32_t kPortraits[] = {0x78d9b94a, 0x000dd08f, 0x004306a7, 0xff8284cf,
                                        0xffa2099c, 0x09f1c26b, 0xd31e5d84};
// Regulars get 501 to 524. That keeps them clear of the handles, presences, accounts and profiles
// in kNamed, and of the accounts in kFriends and kOutcasts.
constexpr std::uint32_t kFirstRegular = 501;

// Works out a home mask from the regular's index alone, so the result is the same on every run.
// The pattern repeats every six regulars, and those six already cover all seven channels; with 24
// regulars General gets 16 of them and each other channel 4 or 8.
std::uint8_t regular_home(std::size_t i) {
  // Two of three in General; one or two of the six others, in turn.
  std::uint8_t home = i % 3 != 2 ? kGeneral : 0;
  // The % 6 picks one of the six channels besides General, and the 1 + skips General's bit. For i
  // = 0 this is bit 1 + 1 = 2, Looking for Team.
  home |= std::uint8_t(1u << (1 + (i * 5 + 1) % 6));
  // Even indexes get a second channel. It never equals the first: modulo 6 the two picks are 1 - i
  // and i + 4, which could only meet if 2i were odd. For i = 0 it adds bit 5, Strategy, giving 1 +
  // 4 + 32 = 37; i = 5 gets neither General nor a second channel and ends with General Chat alone.
  if (i % 2 == 0) home |= std::uint8_t(1u << (1 + (i * 7 + 4) % 6));
  return home;
}

// Keeps kNamed's order and puts the regulars after it, giving 34 people: indexes 0 to 9 are the
// named ones and 10 to 33 the regulars. is_regular relies on this layout.
std::vector<Person> make_people() {
  std::vector<Person> all(std::begin(kNamed), std::end(kNamed));
  // Here i counts regulars from 0, so regular i ends up at index std::size(kNamed) + i of the
  // list.
  for (std::size_t i = 0; i < kRegulars; ++i) {
    // The cast is needed because the braces below refuse a narrowing conversion from std::size_t
    // to the 32-bit fields.
    const auto id = kFirstRegular + static_cast<std::uint32_t>(i);
    // Most are about, some away or in a game.
    const State state = i % 4 == 1 ? State::Away : i % 5 == 2 ? State::InGame : State::Available;
    // One id serves as handle, presence, account and profile, which are separate fields and so
    // don't clash. It is never 0, so in_channels holds for each regular. Portraits repeat after
    // seven: regulars 0 and 7 share one. As for the state, the Away test comes first, so i = 17,
    // which meets both conditions, is Away; in all 6 are Away, 4 InGame and 14 Available.
    all.push_back({kRegularNames[i], id, id, id, id, kPortraits[i % std::size(kPortraits)], state, kRegularAnswers,
                   regular_home(i)});
  }
  return all;
}

// Account and profile must repeat those in kNamed for friends who are also listed there, since
// is_friend compares accounts. Tassadar's account 22 has no entry in kNamed, which is what leaves
// him without a presence.
constexpr Friend kFriends[] = {
    {"Artanis#1", 5, 55},   {"Fenix#2", 6, 56},  {"Karax#3", 7, 57},      {"Selendis#6", 10, 60},
    {"Zeratul#20", 20, 70}, {"Nova#21", 21, 71}, {"Tassadar#22", 22, 72},
};

// These accounts match nobody in people() or friends(). A number reused from either would make a
// blocked account belong to someone who has a presence or is a friend.
constexpr Outcast kOutcasts[] = {
    {"Mengsk", 900}, {"Duran", 901}, {"Stukov", 902}, {"Tosh", 903}, {"Kachinsky", 904}, {"Orlan", 905},
};

// The lines with a placeholder are kept together at the end, and each has exactly one "{}".
// Whoever says such a line has to fill in a name first, while the others can go out as they stand.
constexpr std::string_view kChannelLines[] = {
    "gg",
    "glhf",
    "anyone up for a 2v2?",
    "that was close",
    "what a game",
    "who is streaming tonight?",
    "nice micro in that last one",
    "is the ladder reset this week?",
    "looking for a practice partner, gold league",
    "any Zerg players want to test a build?",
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
    "good morning from Auckland",
    "wp",
    "three games in a row against Terran, send help",
    "my APM is terrible today",
    "mech is actually fun once you get it",
    "anyone else lagging on EU right now?",
    "the new map with the gold bases is wild",
    "who watched the weekend cup?",
    "tank lines are my whole personality now",
    "just got proxy-gated, I deserved it",
    "tried a two-base all-in, it worked once",
    "my scouting probe died at the ramp again",
    "does anyone still play Co-op mutations?",
    "win streak of five, not touching anything",
    "lost to my own supply block",
    "macro games are the best games",
    "ok one more and then lunch",
    "how do people deal with lurkers on this map?",
    "I forgot to build overlords for a full minute",
    "anyone know a good coach for Protoss?",
    "ghosts feel so good this patch",
    "the ladder at this hour is all grandmasters",
    "that was the longest game I've had all week",
    "who's around for some customs later?",
    "practising my build orders against the AI",
    "I need to stop building carriers",
    "creep spread is a lifestyle",
    "baneling wars, my favourite",
    "finished my placements, silver again lol",
    "anyone want to review replays together?",
    "Zerg mirror again, third one today",
    "{} gg, that was a good one",
    "{} you still up for that 2v2?",
    "nice one {}",
    "{} which build was that?",
    "{} are you queueing tonight?",
    "haha {} I saw that",
    "{} want to watch my replay?",
    "{} how did you hold that rush?",
};

// Only the last line has a placeholder, so this list too must be checked for "{}" before a line is
// sent.
constexpr std::string_view kGroupLines[] = {
    "practice tonight at 8?",
    "who's in for team league this week?",
    "reminder: scrims on Thursday",
    "check the pinned replay",
    "anyone up for in-house customs?",
    "great games yesterday, everyone",
    "we need one more for the 3v3 ladder",
    "I'll host the lobby",
    "who has the new map pack?",
    "{} you're on the roster for Saturday",
};

// "brb, dinner" is also one of Rohana's whisper answers, so the text alone does not tell whether
// someone stepped away in a channel.
constexpr std::string_view kBrbLines[] = {"brb", "brb, dinner", "brb, door", "afk a sec", "brb 5 min"};
constexpr std::string_view kBackLines[] = {"back", "back, what did I miss?", "ok back", "back, sorry about that"};
constexpr std::string_view kGoodNightLines[] = {"ok, going to bed, gn all", "that's it for me tonight, gn all",
                                                "gn everyone, good games today"};

// None of these has a placeholder, unlike kChannelOpenings, so they need no channel or name.
constexpr std::string_view kFriendOpenings[] = {
    "hey, want to team up for a 2v2 later?",
    "gg earlier, that was a fun one",
    "are you on the EU ladder too?",
    "hi! do you have a minute to watch a replay?",
    "thanks for the tip about the wall-off, it worked",
    "we need one more for our 3v3 team, interested?",
    "do you play Co-op? looking for a partner",
    "hey, long time! how's the ladder going?",
    "up for some customs tonight?",
    "I finally beat that Zerg from last week",
    "did you see the new map pool?",
    "want to practise builds together this weekend?",
    "you online for a bit? need a sparring partner",
    "lol, that last game of yours on stream was wild",
    "coffee break, then a few games?",
    "are you joining the weekend cup?",
    "hey, I found a great arcade map, want to try it?",
    "quick question about your PvT build",
    "my team needs a sub for Thursday, you free?",
    "ready for a rematch whenever you are",
    "happy Friday! games later?",
    "I'll be on around 8, want to queue?",
    "just hit a new high MMR, had to tell someone",
    "do you still have that replay from yesterday?",
};

// Every line here has one "{}" for the channel's name; with "General" the first reads "saw you in
// General, up for a custom game?". A new line without it would lose the reference to where the two
// met.
constexpr std::string_view kChannelOpenings[] = {
    "saw you in {}, up for a custom game?",
    "hi, from {}: want to practise together?",
    "your line in {} made me laugh, gg",
    "hey, I'm in {} too, want to team up?",
    "saw your question in {}, happy to help in a game",
    "hi! we were both in {}, up for a 2v2?",
    "from {}: do you want to join our team game?",
    "hey, you sound like you know builds, from {}. got a minute?",
    "read your message in {}, want to play a few?",
    "hi, sorry to barge in, saw you in {}. Co-op?",
    "you were in {} earlier, want to queue together?",
    "hello from {}! looking for a practice partner?",
};

// Worded to make sense without knowing what the user whispered, and free of placeholders.
constexpr std::string_view kFollowUps[] = {
    "about earlier: still up for a game?",
    "sorry, missed your message, what's up?",
    "back now, did you still want to play?",
    "about your whisper: sure, give me a few minutes",
    "got your message, ready when you are",
    "hey, you whispered me earlier?",
    "still around? I'm free now",
    "sorry for the wait, what was it about?",
    "ok, finished my game, what's up?",
    "saw your whisper, send me the lobby name",
    "hi again, did you find a partner?",
    "yes, let's play later tonight",
};

}  // namespace

std::span<const PublicChannel> public_channels() { return kPublicChannels; }

// The list is built on the first call, and the language makes that initialisation happen once even
// if several threads call together. The static vector is const and never resized, so the span and
// indexes into it stay valid until the program's statics are destroyed.
std::span<const Person> people() {
  static const std::vector<Person> all = make_people();
  return all;
}

// Handle 0 is the mark for a friend in no channel, such as Zeratul or Nova; the home mask is not
// consulted.
bool in_channels(const Person& person) { return person.handle != 0; }

// Takes an index into people(), not a handle or account. The lower bound is the size of kNamed
// (10) rather than kNamedMembers (8), because the friends at 8 and 9 are not regulars. An index of
// 34 or more gives false.
bool is_regular(std::size_t who) { return who >= std::size(kNamed) && who < std::size(kNamed) + kRegulars; }

std::span<const Friend> friends() { return kFriends; }

// Compares accounts, not names, since display names carry a suffix: "Fenix#2" against "Fenix".
// Fenix (6) matches, Vorazun (8) does not, and regulars never do, as their accounts start at 501.
bool is_friend(const Person& person) {
  return std::any_of(std::begin(kFriends), std::end(kFriends),
                     [&](const Friend& f) { return f.account == person.account; });
}

std::span<const Outcast> outcasts() { return kOutcasts; }

// A subset of the texts in the people's answers, meant for comparing against a chosen answer by
// content.
std::span<const std::string_view> asking_who() { return kAskingWho; }

// These accessors return views of constant tables, so nothing is copied and callers may keep the
// spans. None of the tables is empty, so an index taken modulo size() is valid.
std::span<const std::string_view> channel_lines() { return kChannelLines; }
std::span<const std::string_view> group_lines() { return kGroupLines; }
std::span<const std::string_view> brb_lines() { return kBrbLines; }
std::span<const std::string_view> back_lines() { return kBackLines; }
std::span<const std::string_view> good_night_lines() { return kGoodNightLines; }
std::span<const std::string_view> friend_openings() { return kFriendOpenings; }
std::span<const std::string_view> channel_openings() { return kChannelOpenings; }
std::span<const std::string_view> follow_ups() { return kFollowUps; }

}  // namespace local_service
