#pragma once

// The club service's incoming records (slot 13). The invitation is read at
// fixed bit positions; the two answers that list clubs (the toon's clubs and
// the club information) are read by a walk over the record's bits at fixed
// offsets, after a schema decode whose only use is to bound the walk; the
// search answer, the member clan tag answer and the settings are read by the
// codec or by hand.
//
// Records carry no length, so any position or read beyond the buffered bits
// is Error::IncompleteFrame: the record stream then waits for more bytes and
// decodes the record again, as it does for every other record. Network
// thread only; no state.

#include <cstdint>
#include <utility>
#include <vector>

#include "bsn/bits.hpp"
#include "bsn/value.hpp"
#include "error/error.hpp"
#include "native/model/club_records.hpp"
#include "native/model/startup_summary.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace native::decode {

// Command 46: the toon's clubs. The record is ceil((stop + 41) / 8) bytes
// plus one per club long, where the walk stopped.
error::Result<std::vector<model::ClubSummary>> decode_toon_clubs(const protocol::Zo2NativeProtocol& protocol,
                                                                 std::uint32_t type_id, bsn::BitReader& reader);
// Command 55: club information; ceil((stop + 1) / 8) bytes long.
error::Result<std::vector<model::ClubSummary>> decode_club_info(const protocol::Zo2NativeProtocol& protocol,
                                                                std::uint32_t type_id, bsn::BitReader& reader);
// Command 51: every club id the decoded answer lists.
error::Result<std::vector<std::uint32_t>> decode_club_search(const protocol::Zo2NativeProtocol& protocol,
                                                             std::uint32_t type_id, bsn::BitReader& reader);
// Command 53.
error::Result<model::MemberClanTag> decode_member_clan_tag(const protocol::Zo2NativeProtocol& protocol,
                                                           std::uint32_t type_id, bsn::BitReader& reader);
// Command 54: the program at bits 13..44, the club at 149..180; 208 bits.
error::Result<model::ClubInviteAction> decode_club_invite(bsn::BitReader& reader);
// Command 57: read and acknowledged as "club-settings".
error::Result<model::StartupSummary> decode_club_settings(bsn::BitReader& reader);

// Where a walk stopped: the clubs read and the bit position at which the
// next entry would have started (or the last one started, when its tail
// could not be followed).
struct ClubWalk {
  std::vector<model::ClubSummary> clubs;
  std::uint64_t stop = 0;
};
// Walks club entries from bit 52 while they fit before `end`, at most 201.
// It stops, without failing, on a name length of 0 or above 32, a name that
// is not clean text, or an entry running past `end`; only reading beyond
// the buffered bits fails.
error::Result<ClubWalk> walk_club_summaries(bsn::BitReader& reader, std::uint64_t end);

// Moves the reader to bit p of the record. A position beyond the buffered
// bits is a shortage (Error::IncompleteFrame), not a malformed record.
error::Result<void> seek_buffered(bsn::BitReader& reader, std::uint64_t p);

// Appends the club ids of a decoded value: the integer elements (within
// u32) of every array reached through structs, present optionals and
// choices. Example: {m_clubs: [5, 4294967296, 7], m_count: 9} appends 5, 7.
void collect_club_ids(const bsn::BsnValue& value, std::vector<std::uint32_t>& ids);

}  // namespace native::decode
