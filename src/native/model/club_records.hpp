#pragma once

// The records of the club service (slot 13); the window calls clubs groups.

#include <cstdint>
#include <optional>
#include <string>

#include "native/model/debug_form.hpp"

namespace native::model {

// One club as the club lists show it.
struct ClubSummary {
  std::uint32_t club_id = 0;
  std::optional<std::string> name;  // always present when read by the walk
  std::uint8_t kind = 0;
  std::uint8_t category = 0;  // picks the window's category text
  bool is_private = false;    // "private" in the debug text
  friend bool operator==(const ClubSummary&, const ClubSummary&) = default;
};

struct ClubInviteAction {
  std::uint32_t club_id = 0;  // the inviting club
  std::uint32_t program = 0;  // kept so that the answer can repeat it
  friend bool operator==(const ClubInviteAction&, const ClubInviteAction&) = default;
};

struct MemberClanTag {
  std::uint32_t token = 0;  // the request token the answer carries
  std::uint16_t result = 0;
  std::optional<std::uint32_t> club_id;
  std::optional<std::string> tag;  // never empty
  friend bool operator==(const MemberClanTag&, const MemberClanTag&) = default;
};

inline DebugNode debug_node(const ClubSummary& v) {
  return record("ClubSummary", "club_id", v.club_id, "name", v.name, "kind", v.kind, "category", v.category, "private",
                v.is_private);
}
inline DebugNode debug_node(const ClubInviteAction& v) {
  return record("ClubInviteAction", "club_id", v.club_id, "program", v.program);
}
inline DebugNode debug_node(const MemberClanTag& v) {
  return record("MemberClanTag", "token", v.token, "result", v.result, "club_id", v.club_id, "tag", v.tag);
}

}  // namespace native::model
