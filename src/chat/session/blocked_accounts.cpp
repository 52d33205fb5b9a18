/*
 * Gathers blocked accounts page by page into a map keyed by id, and copies that map into a
 * name-sorted list without changing it.
 */
#include "chat/session/blocked_accounts.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "metadata/utf8.hpp"

namespace chat::session {

void merge_account_blocks(BlockMap& blocked, const native::model::AccountBlockPage& page) {
  // When an id comes twice, the later entry wins, within a page as well as across pages.
  for (const auto& entry : page.entries) blocked.insert_or_assign(entry.account_id, entry);
}

std::vector<BlockedAccount> block_snapshot(const BlockMap& blocked) {
  // Holds the lower-case name beside the account, so that the sort does not convert it again at
  // each comparison.
  struct Row {
    std::string key;
    BlockedAccount account;
  };
  std::vector<Row> rows;
  rows.reserve(blocked.size());
  for (const auto& [id, entry] : blocked) {
    std::string name = entry.nickname    ? *entry.nickname
                       : entry.full_name ? *entry.full_name
                                         : fmt::format("Account #{}", id);
    // Has to be made before `name` is moved into the row.
    std::string key = metadata::utf8::to_lower(name);
    rows.push_back(Row{std::move(key), BlockedAccount{std::move(name), entry.full_name, id}});
  }
  // The map's order is ascending ids, which the stable sort keeps for equal names.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
  std::vector<BlockedAccount> out;
  out.reserve(rows.size());
  for (auto& row : rows) out.push_back(std::move(row.account));
  return out;
}

}  // namespace chat::session
