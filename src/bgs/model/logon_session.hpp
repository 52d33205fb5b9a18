#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bgs/model/secret_bytes.hpp"
#include "bgs/protocol/authentication.hpp"
#include "bgs/protocol/ids.hpp"
#include "error/error.hpp"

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

  // The session of a completed logon; the key is taken over, not copied, and
  // the four texts of the result are dropped.
  // Example: error_code 12 fails with "Battle.net authentication failed: 12"
  // (even with a key); no key fails with "LogonResult has no session key".
  static error::Result<LogonSession> try_from(protocol::authentication::v1::LogonResult result);
};

}  // namespace bgs::model
