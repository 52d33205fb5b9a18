#pragma once

#include <cstdint>
#include <optional>
#include <string>

// An invitation to a group is data of the social model; its card is the
// toasts' view of it.
namespace app::desktop::toast {

// One invitation waiting for an answer.
struct GroupInvitation {
  std::optional<std::string> inviter;     // none for every invitation the session reports
  std::optional<std::string> group_name;  // until a group update names the group
  std::uint64_t tag = 0;                  // the invitation's key, and its card buttons' tag
  std::uint32_t group_id = 0;
  friend bool operator==(const GroupInvitation&, const GroupInvitation&) = default;
};

}  // namespace app::desktop::toast
