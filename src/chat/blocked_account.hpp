#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace chat {

// One entry of the blocked-accounts list.
struct BlockedAccount {
  std::string name;  // nickname, else full name, else "Account #{id}"
  std::optional<std::string> full_name;
  std::uint32_t account_id = 0;
  friend bool operator==(const BlockedAccount&, const BlockedAccount&) = default;
};

}  // namespace chat
