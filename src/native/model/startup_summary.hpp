#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "native/model/debug_form.hpp"

namespace native::model {

// The acknowledgement of a start-up record whose content the client does not
// keep: which record it was, a count taken from it and, for some, the
// record's own completion flag.
struct StartupSummary {
  // One of the fixed texts "game-site-info", "toon-blocks", "current-season",
  // "current-season-error", "club-settings", "profile-settings",
  // "toon-welcome"; never built at run time.
  std::string_view kind;
  std::uint64_t item_count = 0;
  std::optional<bool> complete;
  friend bool operator==(const StartupSummary&, const StartupSummary&) = default;
};

// Example: StartupSummary { kind: "club-settings", item_count: 0, complete: None }.
inline DebugNode debug_node(const StartupSummary& v) {
  return record("StartupSummary", "kind", v.kind, "item_count", v.item_count, "complete", v.complete);
}

}  // namespace native::model
