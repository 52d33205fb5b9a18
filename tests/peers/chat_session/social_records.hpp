#pragma once

// The social side of a chat session as the fake chat server plays it:
// presence updates stated as facts (account, profile, toon, portrait, clan
// tag, state) and turned into the presence service's records, and readers
// of the fields of the schema-encoded social requests the responder logs
// (club information and search, friends' toons, toon-name resolution,
// temporary presence).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bsn/value.hpp"
#include "chat_server_peer.hpp"
#include "native/model/identity.hpp"
#include "native/model/image_table_entry.hpp"
#include "native/model/presence_records.hpp"

namespace peers {

// What one presence update says. Absent facts are not sent.
struct PresenceFacts {
  std::uint32_t local = 0;
  std::uint32_t master = 0;
  std::optional<std::uint32_t> account;
  std::optional<native::model::ProfileAddress> profile;
  std::optional<native::model::ToonHandle> toon;
  std::optional<native::model::ImageTableEntry> avatar;
  std::optional<std::string> clan_tag;  // an even byte count of 2 to 30
  bool online = true;
  bool away = false;
  bool in_game = false;
};

// The field announcement every `presence_update_of` relies on: account,
// profile, toon, portrait, clan tag and two state fields.
native::model::PresenceFields presence_field_set();
native::model::PresenceUpdate presence_update_of(const PresenceFacts& facts);

// Sends the updates in one write, after the announcement when `announce`.
PeerStep send_presence(std::vector<PresenceFacts> updates, bool announce = false);

// A profile block holding this portrait key after the portrait marker, in
// its four-byte form.
// Example: key 0x78d9b94a gives 11 06 14 06 14 F0 50 4F 52 54 01 F0 F1 B3 72 94.
std::vector<std::uint8_t> portrait_block(std::uint32_t key);

// Fields of the schema-encoded requests, from the decoded body.
std::uint32_t club_info_token(const bsn::BsnValue& request);
std::vector<std::uint32_t> club_info_ids(const bsn::BsnValue& request);
std::string club_search_text(const bsn::BsnValue& request);
std::uint32_t club_search_token(const bsn::BsnValue& request);
std::uint32_t friend_toons_account(const bsn::BsnValue& request);
native::model::ToonFullName resolved_toon_name(const bsn::BsnValue& request);
std::vector<native::model::ToonHandle> temporary_presence_handles(const bsn::BsnValue& request);

}  // namespace peers
