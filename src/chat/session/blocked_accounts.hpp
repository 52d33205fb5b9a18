#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "chat/blocked_account.hpp"
#include "native/model/friend_records.hpp"

namespace chat::session {

// The accounts the user has blocked, by account id. Entries are added or
// replaced; nothing removes one during a session.
using BlockMap = std::map<std::uint32_t, native::model::AccountBlockEntry>;

// Stores each entry of the page under its account id, replacing what was
// there.
void merge_account_blocks(BlockMap& blocked, const native::model::AccountBlockPage& page);

// The list for the window: named by nickname (even an empty one), else full
// name, else "Account #{id}"; sorted stably by the Unicode lower-case name
// compared as UTF-8 bytes, equal names in ascending account id.
// Example: zed (3), Alpha (2) and alpha (1) give alpha (1), Alpha (2), zed;
// no names and id 42 gives "Account #42".
std::vector<BlockedAccount> block_snapshot(const BlockMap& blocked);

}  // namespace chat::session
