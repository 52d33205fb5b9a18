#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bgs/model/secret_bytes.hpp"
#include "bgs/protocol/ids.hpp"

namespace bgs::model {

// The outcome of a Game Service logon: the account, its game accounts in
// received order, the regions and the logon session key. It has no text
// form; releasing it wipes the key.
struct LogonSession {
  std::optional<protocol::EntityId> account_id;
  std::vector<protocol::EntityId> game_account_id;
  std::vector<std::uint32_t> available_region;
  SecretBytes session_key;
  std::optional<std::uint32_t> connected_region;
  bool restricted_mode = false;
};

}  // namespace bgs::model
