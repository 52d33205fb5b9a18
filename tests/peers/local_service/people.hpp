#pragma once

// Who lives in the local service's world: the named members listed in every
// channel, the friends who are in none, the accounts the user has blocked,
// and what each of them says.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace local_service {

enum class State : std::uint8_t { Available, Away, InGame, Offline };

// Someone with a presence: account, profile (read for its portrait key),
// the state the service starts them in, and the words they answer a
// whisper with.
struct Person {
  const char* name;
  std::uint32_t handle;  // in the channels; 0: a friend who is in none
  std::uint32_t presence;
  std::uint32_t account;
  std::uint64_t profile;
  std::uint32_t portrait;  // a key of the program's portrait catalogue
  State state;
  std::span<const std::string_view> answers;
};

// Everyone with a presence: the named members first (`kNamedMembers` of
// them, listed in every channel), then the friends in no channel.
std::span<const Person> people();
inline constexpr std::size_t kNamedMembers = 8;
bool in_channels(const Person& person);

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

// What members say in the channels, and what they whisper unprompted.
std::span<const std::string_view> channel_lines();
std::span<const std::string_view> opening_whispers();

}  // namespace local_service
