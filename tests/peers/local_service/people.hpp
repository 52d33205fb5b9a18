#pragma once

// Who lives in the local service's world: the named members and the
// regulars, each at home in a few of the public channels, the friends who
// are in none, the accounts the user has blocked, and what each of them
// says.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace local_service {

enum class State : std::uint8_t { Available, Away, InGame, Offline };

// The public channels the program offers, in the order the world lists
// them, each with the name the program gives it and the lines heard only
// there (besides everyone's).
struct PublicChannel {
  std::uint16_t number;
  std::string_view name;
  std::span<const std::string_view> lines;
};
std::span<const PublicChannel> public_channels();

// Someone with a presence: account, profile (read for its portrait key),
// the state the service starts them in, the words they answer a whisper
// with, and the public channels they are at home in (bit i for
// public_channels()[i]).
struct Person {
  std::string_view name;
  std::uint32_t handle;  // in the channels; 0: a friend who is in none
  std::uint32_t presence;
  std::uint32_t account;
  std::uint64_t profile;
  std::uint32_t portrait;  // a key of the program's portrait catalogue
  State state;
  std::span<const std::string_view> answers;
  std::uint8_t home = 0;
};

// Everyone with a presence: the named members first (`kNamedMembers` of
// them, all at home in General and two or three other channels), then the
// friends in no channel, then the regulars (`kRegulars` members with
// generated names, each at home in one to three channels).
std::span<const Person> people();
inline constexpr std::size_t kNamedMembers = 8;
inline constexpr std::size_t kRegulars = 24;
bool in_channels(const Person& person);
bool is_regular(std::size_t who);

// The account's friends: display name, account and profile. One of them
// has no presence and stays offline.
struct Friend {
  const char* display_name;
  std::uint32_t account;
  std::uint64_t profile;
};
std::span<const Friend> friends();
bool is_friend(const Person& person);

// Accounts the user blocks now and then: people in no channel the user
// can hold, with no presence, so none of them ever talks or whispers.
struct Outcast {
  const char* name;
  std::uint32_t account;
};
std::span<const Outcast> outcasts();

// The answers to a whisper that ask who wrote: said only to someone one
// has not whispered with yet.
std::span<const std::string_view> asking_who();

// What is said in every channel. A line with "{}" names another member
// of the channel.
std::span<const std::string_view> channel_lines();
// What is said in a group's channel.
std::span<const std::string_view> group_lines();
// Stepping away for a few minutes, and coming back (said only after one's
// own "brb").
std::span<const std::string_view> brb_lines();
std::span<const std::string_view> back_lines();
// Going to bed: the one who says it leaves every channel soon after.
std::span<const std::string_view> good_night_lines();

// What people whisper the user unprompted, by their reason: a friend; a
// member who was talking in a channel when the user spoke there (a "{}"
// names the channel); a member the user whispered earlier.
std::span<const std::string_view> friend_openings();
std::span<const std::string_view> channel_openings();
std::span<const std::string_view> follow_ups();

}  // namespace local_service
