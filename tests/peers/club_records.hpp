#pragma once

// The club service's incoming records (slot 13) as the fake chat server
// sends them, built through the schema mirrors: the club lists put every
// field where the client's walk reads it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "error/error.hpp"
#include "native/model/club_records.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace peers::records {

using Bytes = std::vector<std::uint8_t>;
using Protocol = native::protocol::Zo2NativeProtocol;

// One club of a club list. The optional avatar and banner move every field
// after them; with them present the walk still finds the next club, but
// reads the private flag from where it stands without them.
struct ClubEntry {
  native::model::ClubSummary summary;               // the name must be 1 to 32 bytes
  std::uint8_t private_high_bits = 0;               // the flags byte's bits other than the lowest
  std::optional<std::vector<std::uint8_t>> avatar;  // 0 to 24 bytes
  bool banner = false;
};
ClubEntry club_entry(native::model::ClubSummary summary);

// The toon's clubs (command 46): the list, then one zero byte per club.
error::Result<Bytes> toon_clubs(const Protocol& protocol, const std::vector<ClubEntry>& clubs);
// Club information (command 55).
error::Result<Bytes> club_info(const Protocol& protocol, const std::vector<ClubEntry>& clubs);
// A search answer (command 51).
error::Result<Bytes> club_search(const Protocol& protocol, std::uint32_t token, const std::vector<std::uint32_t>& ids);
// A member clan tag answer (command 53).
error::Result<Bytes> member_clan_tag(const Protocol& protocol, const native::model::MemberClanTag& tag);
// An invitation (command 54), always 26 bytes.
error::Result<Bytes> club_invite(const Protocol& protocol, const native::model::ClubInviteAction& invite);
// The club settings (command 57).
error::Result<Bytes> club_settings(const Protocol& protocol, std::string motd, std::string description);

}  // namespace peers::records
