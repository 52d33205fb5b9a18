#pragma once

// The incoming records of the session's start, the toon, cache and profile
// services, the presence service and the connection's message frames, as
// the fake chat server sends them: each is a value of the route's schema
// type (a mirror of the bit layout for the records the client reads by
// hand), built from the fields a test states and encoded by the codec. A
// round trip through the client's hand decoders therefore checks the
// decoders against the schema, not against a second hand packer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bsn/value.hpp"
#include "error/error.hpp"
#include "native/model/incoming_message.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace peers::records {

using Bytes = std::vector<std::uint8_t>;
using Protocol = native::protocol::Zo2NativeProtocol;

// The type reached from a route's record type along member names and "[]"
// for an array's element (a choice's variants are members too).
// Example: type_at(p, 10, 27, {"m_response", "success", "m_leagues", "[]"}).
error::Result<std::uint32_t> type_at(const Protocol& protocol, std::uint8_t slot, std::uint8_t command,
                                     const std::vector<std::string>& path);

// A whole record of the route: the given members, zero values for the rest.
error::Result<Bytes> record(const Protocol& protocol, std::uint8_t slot, std::uint8_t command,
                            native::protocol::FieldList fields);

// --- Connection (slot 1) ---

// One header of a message frame: the variant ("route", "correlation",
// "content" or "stream") with its members, zero values for the rest.
error::Result<bsn::BsnValue> frame_header(const Protocol& protocol, std::string_view variant,
                                          native::protocol::FieldList fields);
error::Result<Bytes> message_frame(const Protocol& protocol, error::Int128 frame_type,
                                   std::vector<bsn::BsnValue> headers, Bytes payload);
// Site data with that many zero entries.
error::Result<Bytes> game_site_info(const Protocol& protocol, std::size_t sites);

// --- Start-up records ---

// A toon-block snapshot of that many zero handles.
error::Result<Bytes> toon_blocks(const Protocol& protocol, std::size_t entries, std::optional<bool> complete);
error::Result<Bytes> current_season(const Protocol& protocol, bool complete, std::size_t matchmakers,
                                    std::size_t leagues, std::size_t configurations);
error::Result<Bytes> current_season_error(const Protocol& protocol, std::uint16_t code);

struct WelcomeShape {
  std::size_t achievements = 0;
  std::vector<std::size_t> mapping_sources;  // one entry per realm mapping: its from-list length
  std::size_t unlockables = 0;
  std::string depot_url;
  std::string depot_path;
};
error::Result<Bytes> welcome(const Protocol& protocol, const WelcomeShape& shape);

// --- Toons and the cache stream ---

error::Result<Bytes> toon_list(const Protocol& protocol, const std::vector<native::model::ToonDisplay>& displays);
// The handle's program goes out as a four-character code, as the server sends it.
error::Result<Bytes> toon_selected(const Protocol& protocol, const native::model::ToonSelected& selected);
error::Result<Bytes> cache_items(const Protocol& protocol, const native::model::CacheStreamItems& items);

// --- Presence (slot 4) ---

error::Result<Bytes> presence_fields(const Protocol& protocol, const native::model::PresenceFields& fields);
// `level0` is the optional pair the client only traces.
error::Result<Bytes> presence_update(const Protocol& protocol, const native::model::PresenceUpdate& update,
                                     std::optional<std::pair<bool, std::uint32_t>> level0 = std::nullopt);

// --- Profiles (slot 14) ---

error::Result<Bytes> profile_read_answer(const Protocol& protocol, std::uint32_t request_id,
                                         const native::model::ProfileReadResult& result);
// The failure form when `error` is present, else the success form with the
// address (all zero when absent).
error::Result<Bytes> address_query_answer(const Protocol& protocol,
                                          const native::model::ProfileAddressQueryResponse& answer);
error::Result<Bytes> toon_name_answer(const Protocol& protocol, const native::model::ToonNameResolved& answer);
error::Result<Bytes> settings_available(const Protocol& protocol);

// Schema values of the identities, by member name.
error::Result<bsn::BsnValue> full_name_value(const Protocol& protocol, const native::model::ToonFullName& name);
error::Result<bsn::BsnValue> handle_value(const Protocol& protocol, std::uint32_t handle_type,
                                          const native::model::ToonHandle& handle);
error::Result<bsn::BsnValue> address_value(const Protocol& protocol, const native::model::ProfileAddress& address);

}  // namespace peers::records
