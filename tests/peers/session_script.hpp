#pragma once

// The chat server's side of a session's start after the handshake, as a
// script: it sends every record of the start-up, toon, cache, presence and
// profile services and a message frame, and reads the client's toon
// selection, cache, presence, upkeep and profile requests with its own
// readers. Steps, after those of the handshake: "toon-list", "cache",
// "toon-select", "statistics-subscribe", "start-up-records", "upkeep",
// "temporary-presence", "toon-name", "profile-read", "address-query".

#include <cstdint>
#include <vector>

#include "chat_server_peer.hpp"
#include "native/model/incoming_message.hpp"

namespace peers {

// What the script sends and expects, for the test to compare against.
struct SessionContent {
  std::vector<native::model::ToonDisplay> toons = {{"Zeratul", 1}, {"Tassadar", 2}};
  native::model::ToonHandle selected_handle{1, 0x5332, 1, 123456789};
  native::model::CacheStreamItems cache_items;  // filled by session_content()
  native::model::PresenceFields presence_fields;
  native::model::PresenceUpdate presence_update;
  native::model::ToonFullName resolved_name{2, 0x5332, 1, "Raynor"};
  native::model::ToonHandle resolved_handle{2, 0x5332, 1, 42};
  std::uint32_t profile_request_id = 9;
  std::vector<std::uint8_t> profile_block = {0xDE, 0xAD, 0xBE, 0xEF};
  native::model::ProfileAddressQueryResponse address_query{5, native::model::ProfileAddress{1, 99}, std::nullopt};
};
const SessionContent& session_content();

// The handshake script followed by the session's start.
Script session_script();

}  // namespace peers
