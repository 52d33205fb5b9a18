#pragma once

// The chat server protocol as this client speaks it: the parsed schema, the
// table of incoming routes and the ids of the request and record types, with
// the framing of records and the schema look-ups by member name. A value
// never changes after construction; copies share the metadata bytes.
// Network thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bgs/deployment_settings.hpp"
#include "bgs/model/bootstrap.hpp"
#include "bsn/bits.hpp"
#include "bsn/value.hpp"
#include "error/error.hpp"
#include "metadata/protocol_metadata.hpp"
#include "native/model/identity.hpp"
#include "native/model/incoming_message.hpp"
#include "native/model/whisper_target.hpp"
#include "native/protocol/front_logon_response.hpp"
#include "native/stream/record_route.hpp"
#include "native/stream/routes.hpp"

namespace native::decode {
struct RouteSchema;  // what the record decoders look up once (decode/route_schema.hpp)
}

namespace native::protocol {

using error::Int128;

// The type ids resolved by name after the route table, in resolution order.
struct RequestTypeIds {
  std::uint32_t resume_request = 0;
  std::uint32_t logon_request3 = 0;
  std::uint32_t single_sign_on_request3 = 0;
  std::uint32_t proof_response = 0;
  std::uint32_t enable_encryption = 0;
  std::uint32_t ping = 0;
  std::uint32_t message_frame = 0;
  std::uint32_t logon_response3 = 0;
  std::uint32_t channel_list_request = 0;
  std::uint32_t enum_conference_descriptions = 0;
  std::uint32_t toons_of_friends_request = 0;
  std::uint32_t address_query_request = 0;
  std::uint32_t resolve_toon_name_request = 0;
  std::uint32_t statistics_subscribe = 0;
  std::uint32_t temporary_presence_request = 0;
  std::uint32_t toon_full_name = 0;
  std::uint32_t record_address = 0;
  std::uint32_t profile_data_response = 0;
  std::uint32_t token = 0;
};

// One row of the incoming route table.
struct RouteRow {
  std::uint8_t slot;
  std::uint8_t command;
  std::string_view type_name;  // full schema type name

  constexpr RouteRow(stream::Route route, std::string_view name)
      : slot(route.slot), command(route.command), type_name(name) {}
};

// The 40 incoming routes, in table order.
std::span<const RouteRow> incoming_route_table();

// The 19 further type names, in the order of `RequestTypeIds`.
std::span<const std::string_view> request_type_names();

// (member name, value) pairs for `Zo2NativeProtocol::struct_value`.
using FieldList = std::vector<std::pair<std::string, bsn::BsnValue>>;

class Zo2NativeProtocol {
 public:
  // Resolves every route and request type by name ("expected one native type
  // named {}, found {}" for the first one missing or ambiguous).
  static error::Result<Zo2NativeProtocol> make(metadata::ProtocolMetadata metadata);

  const metadata::ProtocolMetadata& metadata() const { return metadata_; }
  const RequestTypeIds& types() const { return types_; }
  // The member types and shapes the record decoders need, resolved when the
  // protocol was made.
  const decode::RouteSchema& routes() const { return *routes_; }

  // --- Framing ---

  // Header (command, slot flag 1, slot), the codec encoding of the value as
  // the type, zero padding. Example: command 5, slot 1 and an empty struct
  // give 45 01.
  error::Result<std::vector<std::uint8_t>> encode_request(std::uint8_t command, std::uint8_t slot,
                                                          std::uint32_t type_id, const bsn::BsnValue& value) const;
  error::Result<std::vector<std::uint8_t>> encode_request(stream::Route route, std::uint32_t type_id,
                                                          const bsn::BsnValue& value) const {
    return encode_request(route.command, route.slot, type_id, value);
  }
  // A writer holding exactly the 11 header bits, for bodies packed by hand.
  error::Result<bsn::BitWriter> write_route_header(std::uint8_t command, std::uint8_t slot) const;
  error::Result<bsn::BitWriter> write_route_header(stream::Route route) const {
    return write_route_header(route.command, route.slot);
  }
  // The type of an incoming route, or Error::UnsupportedRoute.
  error::Result<std::uint32_t> incoming_type(std::uint8_t slot, std::uint8_t command) const;
  error::Result<std::uint32_t> incoming_type(stream::Route route) const {
    return incoming_type(route.slot, route.command);
  }

  // --- Schema look-ups by name (all failures Error::NativeProtocol) ---

  error::Result<std::uint32_t> resolve_alias(std::uint32_t type_id) const;
  error::Result<std::uint32_t> member_type(std::uint32_t type_id, std::string_view member) const;
  error::Result<std::uint32_t> array_element(std::uint32_t type_id) const;
  error::Result<std::pair<Int128, std::uint32_t>> choice_variant(std::uint32_t type_id, std::string_view variant) const;
  // A struct value of the alias-resolved type whose fields are the given
  // pairs, in order, each under its member's declared index; a plain value
  // for an Optional member is wrapped as present.
  error::Result<bsn::BsnValue> struct_value(std::uint32_t type_id, FieldList fields) const;

  // --- Handshake requests ---

  // The resume request (slot 0, command 1). Without a region the
  // bootstrap's account region is used.
  error::Result<std::vector<std::uint8_t>> resume_request(const bgs::model::Zo2Bootstrap& bootstrap,
                                                          std::optional<std::uint8_t> region) const;
  // The proof response (slot 0, command 2), one element per answer.
  error::Result<std::vector<std::uint8_t>> proof_response(const std::vector<std::vector<std::uint8_t>>& answers) const;
  // The enable-encryption record (slot 1, command 5): an empty struct.
  error::Result<std::vector<std::uint8_t>> enable_encryption() const;

  // Decodes and checks the chat server's logon response that the bootstrap
  // carries.
  error::Result<FrontLogonResponse> decode_front_logon_response(const bgs::model::Zo2Bootstrap& bootstrap) const;

  // --- Connection upkeep (slot 1) ---

  // The keep-alive ping (command 10): the wall-clock time in microseconds
  // since the Unix epoch.
  error::Result<std::vector<std::uint8_t>> ping(std::int64_t time_us) const;
  // One connection message frame (command 13): payload, frame type 129 and
  // the route ("TrnC", kind), correlation (id), content (payload size) and
  // stream headers, without a struct around them.
  error::Result<std::vector<std::uint8_t>> message_frame(std::uint8_t kind, std::uint32_t id,
                                                         std::vector<std::uint8_t> payload) const;
  // The maintenance exchange of counter n: a frame of kind 3, id n with four
  // zero bytes, then a frame of kind 2, id n - 1 (mod 2^32) with its fixed
  // 11-byte payload.
  error::Result<std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>> transport_control_maintenance(
      std::uint32_t counter) const;

  // --- Presence (slot 4) ---

  // The statistics subscription (command 2).
  error::Result<std::vector<std::uint8_t>> presence_statistics_subscribe(bool on) const;
  // The temporary presence request (command 4) for 1 to 10 toons ("temporary
  // presence requires between one and ten toon handles" otherwise, before
  // any schema look-up).
  error::Result<std::vector<std::uint8_t>> temporary_presence(std::span<const model::ToonHandle> handles) const;

  // --- Profiles, toons and the cache stream ---

  // A profile read (slot 14, command 0) of the record at {label, id}: a
  // hand-packed body around the codec-encoded record address, then the path
  // of at most 255 bytes on a byte boundary.
  error::Result<std::vector<std::uint8_t>> profile_read(std::uint32_t request_id, std::uint64_t id, std::uint32_t label,
                                                        std::span<const std::uint8_t> path) const;
  // The toon-name resolution (slot 14, command 3), schema-encoded.
  error::Result<std::vector<std::uint8_t>> resolve_toon_name(const model::ToonFullName& name) const;
  // The toon selection (slot 15, command 5): the name (2 to 100 bytes, 2 to
  // 25 characters), a 10-bit check value and the realm; always 9 bytes
  // longer than the name.
  error::Result<std::vector<std::uint8_t>> toon_select(std::string_view name, std::uint32_t realm,
                                                       const bgs::DeploymentSettings& settings) const;
  // The cache stream request (slot 11, command 9): the id, a 23-bit check
  // value and three four-byte codes; always 26 bytes.
  error::Result<std::vector<std::uint8_t>> cache_get_stream_items(std::uint32_t id, std::string_view channel,
                                                                  std::string_view item, std::string_view locale,
                                                                  const bgs::DeploymentSettings& settings) const;

  // --- Chat channels (slot 5); see chat_requests.cpp ---

  // Joins (command 0) of a public channel in a locale of exactly four bytes
  // ("enUS"), of a club's channel, and of a private channel by name (1 to
  // 124 bytes, at most 31 characters). `token` comes back in the answer.
  error::Result<std::vector<std::uint8_t>> chat_join_public(std::uint16_t channel, std::uint32_t token,
                                                            std::string_view locale) const;
  error::Result<std::vector<std::uint8_t>> chat_join_club(std::uint32_t club_id, std::uint32_t token) const;
  error::Result<std::vector<std::uint8_t>> chat_join_private(std::string_view name, std::uint32_t token) const;
  // Leaves the joined channel of that index (0 to 6; command 2).
  error::Result<std::vector<std::uint8_t>> chat_leave(std::uint8_t index) const;
  // A channel message (command 11): the text (at most 1020 bytes and 255
  // characters), then the index (0 to 6).
  error::Result<std::vector<std::uint8_t>> chat_message(std::uint8_t index, std::string_view text) const;
  // A whisper (command 19) to a resolved target; a typed name is refused.
  error::Result<std::vector<std::uint8_t>> chat_whisper(const model::WhisperTarget& target,
                                                        std::string_view text) const;
  // The channel list (command 21) and the conference descriptions (command
  // 25), schema-encoded with no member values given.
  error::Result<std::vector<std::uint8_t>> chat_channel_list() const;
  error::Result<std::vector<std::uint8_t>> chat_enum_conference_descriptions() const;

  // --- Friends (slot 3); see friend_requests.cpp ---

  // The characters of one friend account (command 6).
  error::Result<std::vector<std::uint8_t>> friend_toons(std::uint32_t account_id) const;

  // --- Clubs (slot 13); see club_requests.cpp ---

  // The subscription to a toon's clubs (command 46): the value, then the
  // handle program first; always 23 bytes.
  error::Result<std::vector<std::uint8_t>> club_subscribe(std::uint32_t value, const model::ToonHandle& handle) const;
  // A search of clubs by name (command 51).
  error::Result<std::vector<std::uint8_t>> club_search_request(std::uint32_t token, std::string_view text) const;
  // The answer to a club invitation (command 54): action 1 accepts, 2
  // declines; the program is the invitation's. Always 26 bytes.
  error::Result<std::vector<std::uint8_t>> club_invite_answer(std::uint32_t program, std::uint32_t club_id,
                                                              std::uint8_t action) const;
  // Information on clubs (command 55), in the given order.
  error::Result<std::vector<std::uint8_t>> club_info_request(std::uint32_t token,
                                                             std::span<const std::uint32_t> club_ids) const;

  // --- Incoming records ---

  // Decodes one record body; the reader stands at the body and is left after
  // its last bit. Failures of kind Bsn and NativeProtocol gain the route
  // context "native route slot={} command={}, root {} (#{}), payload bits 0..{}".
  error::Result<std::pair<std::uint32_t, model::IncomingMessage>> decode_incoming_from(
      bsn::BitReader& reader, const stream::RecordRoute& route) const;

 private:
  explicit Zo2NativeProtocol(metadata::ProtocolMetadata metadata) : metadata_(std::move(metadata)) {}

  metadata::ProtocolMetadata metadata_;
  std::unordered_map<std::uint16_t, std::uint32_t> incoming_;  // (slot << 8 | command) -> type
  RequestTypeIds types_;
  std::shared_ptr<const decode::RouteSchema> routes_;  // shared by copies, like the metadata
};

}  // namespace native::protocol
