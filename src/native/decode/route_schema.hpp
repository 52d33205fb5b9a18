#pragma once

// What the record decoders need of the schema, looked up by name once when
// the protocol is built from the metadata: member types, element types and
// the variants of the member status choice; and the types of the club
// requests that records cause. Decoding a record, or answering one, then
// looks nothing up by name.
//
// A look-up keeps its failure. A decoder checks each one where it used to
// make it, so a schema that lacks a member still fails the same record at
// the same bit with the same text. Read-only after construction; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "error/error.hpp"

namespace native::protocol {
class Zo2NativeProtocol;
}

namespace native::decode {

// A type id found by name, or why it was not.
using Lookup = error::Result<std::uint32_t>;

// A member decoded with field context: its parent type and name go into the
// text of a failure ("; field {parent}.{member}, bits {}..{}").
struct MemberLookup {
  std::uint32_t parent = 0;
  std::string_view name;
  Lookup type = 0;
};

// The member status choice of membership records: the variant type of each
// 3-bit tag (none for an undeclared tag) and, for tag 3, the id member
// inside its wrapper.
struct MemberStatusSchema {
  std::array<std::optional<std::uint32_t>, 8> variants;
  Lookup talker_id = 0;

  // The schema of the status choice type `status_type` (aliases followed).
  static error::Result<MemberStatusSchema> resolve(const protocol::Zo2NativeProtocol& protocol,
                                                   std::uint32_t status_type);
};

struct MessageFrameTypes {
  std::uint32_t payload = 0;
  std::uint32_t frame_type = 0;
  std::uint32_t headers = 0;
};

struct ToonListTypes {
  std::uint32_t profile = 0;
  std::uint32_t realm = 0;
};

struct RouteSchema {
  // The look-ups of every route decoder. Never fails: failures are kept.
  static RouteSchema resolve(const protocol::Zo2NativeProtocol& protocol);

  // Connection (slot 1).
  error::Result<MessageFrameTypes> message_frame;  // (1, 13)
  Lookup site_external_ip = 0;                     // (1, 14) "m_externalIp4Addr"
  Lookup site_data = 0;                            // (1, 14) "m_siteData"

  // Friends (slot 3): the containers and what is read of them.
  Lookup character_container = 0;
  Lookup account_container = 0;
  Lookup block_container = 0;
  MemberLookup character_profile;  // "m_profile" of the character container
  MemberLookup account_profile;    // "m_profile" of the account container
  Lookup account_full_name = 0;    // the element of its optional "m_fullName"
  Lookup block_full_name = 0;      // the same of the block container
  // The toon handle type of the toon selection record and its members.
  Lookup toon_handle = 0;
  MemberLookup handle_program;
  MemberLookup handle_region;
  MemberLookup handle_realm;
  MemberLookup handle_id;

  // Chat (slot 5).
  error::Result<MemberStatusSchema> member_status;  // (5, 1)
  MemberLookup message_marker;                      // (5, 11) "Message"
  MemberLookup message_handle;                      // (5, 11) "m_memberHandle"
  MemberLookup message_index;                       // (5, 11) "m_channelIndex"
  MemberLookup whisper_marker;                      // (5, 19) "Whisper"
  MemberLookup whisper_echo_marker;                 // (5, 30) "Whisper"

  // Club requests: the search's types, and the information request's type
  // (its own when the metadata names one, the answer's otherwise).
  struct Clubs {
    Lookup search_request = 0;
    Lookup search_name = 0;
    Lookup search_marker = 0;
    Lookup info_request = 0;
  } clubs;

  // Profile (slot 14).
  std::array<Lookup, 3> settings_available{0, 0, 0};  // (14, 4) "m_type", "m_path", "m_address"

  // Toon (slot 15).
  error::Result<ToonListTypes> toon_list;                     // (15, 0)
  error::Result<std::array<std::uint32_t, 4>> toon_selected;  // (15, 6) address, handle, realm, last logon
  std::array<Lookup, 4> selected_handle{0, 0, 0, 0};          // its handle's program, region, realm, id
  struct Welcome {
    MemberLookup depot_region;
    Lookup achievement = 0;  // the element of "m_achievementHandles"
    MemberLookup achievement_handle;
    MemberLookup achievement_program;
    MemberLookup playing_from_igr;
    MemberLookup default_portrait;
    MemberLookup connect_timeout;
    MemberLookup program_name;
    MemberLookup program_flags;
    Lookup realm_mapping = 0;  // the element of "m_realmMapList"
    Lookup realm_to = 0;       // its "m_to"
    Lookup realm_from = 0;     // the element of its "m_fromList"
    MemberLookup to_id;
    MemberLookup to_program_id;
    MemberLookup to_region;
    Lookup unlockable = 0;    // the element of "m_unlockablesFiles"
    Lookup cache_handle = 0;  // its "m_unlockDefinitionFileCacheHandle"
    MemberLookup max_map_favorites;
    MemberLookup current_time;
  } welcome;  // (15, 10)
};

}  // namespace native::decode
