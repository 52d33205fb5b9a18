#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace chat::session {

// The roster order last given out for one channel, so that the next
// snapshot sorts only what changed: a crowd's presence arriving in pieces
// asks for a snapshot of every channel the crowd is in after each piece,
// and names (which alone decide the order) rarely change meanwhile. Each
// entry is checked against the member map when used, so a member gone,
// added or renamed in any way is placed afresh and nothing needs telling.
struct RosterOrder {
  struct Entry {
    std::uint32_t handle = 0;
    std::optional<std::string> name;  // as it was when placed
    std::string key;                  // the name lower-cased: what orders it
  };
  std::vector<Entry> entries;  // in roster order
};

}  // namespace chat::session
