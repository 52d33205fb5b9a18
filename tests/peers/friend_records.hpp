#pragma once

// The friends service's notifications (slot 3) as the fake chat server sends
// them, built through the schema mirrors of their bit layouts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "error/error.hpp"
#include "native/model/friend_records.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace peers::records {

using Bytes = std::vector<std::uint8_t>;
using Protocol = native::protocol::Zo2NativeProtocol;

// A person's name as friend and block records carry it.
struct PersonName {
  std::optional<std::string> given;
  std::optional<std::string> surname;
};

// One update of a friend-list page. A removal names `identity` only; an
// add or a change sends the container: Character (a character identity and
// `display_name`), Account (an account identity, optional battle tag in
// `display_name`, the person's name) or Bare (an account identity only).
struct FriendRecord {
  enum class Container { Character, Account, Bare };
  native::model::FriendOperation operation = native::model::FriendOperation::Add;
  Container container = Container::Account;
  native::model::FriendIdentity identity;
  std::optional<std::string> display_name;
  std::optional<PersonName> person;
  std::optional<native::model::ProfileAddress> profile;  // absent goes out as {0, 0}
  std::optional<std::string> note;
  std::optional<std::string> presence_note;  // sent, and dropped by the client
};

error::Result<Bytes> friends_page(const Protocol& protocol, const std::vector<FriendRecord>& updates,
                                  std::optional<bool> complete);
error::Result<Bytes> friend_toons(const Protocol& protocol, const native::model::FriendToonPage& page);

struct BlockRecord {
  std::uint32_t account_id = 0;
  std::optional<std::string> nickname;
  std::optional<PersonName> person;
  std::uint32_t role = 0;
};
error::Result<Bytes> account_blocks(const Protocol& protocol, const std::vector<BlockRecord>& entries,
                                    std::optional<bool> complete);

}  // namespace peers::records
