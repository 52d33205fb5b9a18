#pragma once

// The chat server protocol as this client speaks it: the parsed schema, the
// table of incoming routes and the ids of the request and record types, with
// the framing of records and the schema look-ups by member name. A value
// never changes after construction; copies share the metadata bytes.
// Network thread only.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bgs/model/bootstrap.hpp"
#include "bsn/bits.hpp"
#include "bsn/value.hpp"
#include "error/error.hpp"
#include "metadata/protocol_metadata.hpp"
#include "native/model/incoming_message.hpp"
#include "native/protocol/front_logon_response.hpp"
#include "native/stream/record_route.hpp"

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

  // --- Framing ---

  // Header (command, slot flag 1, slot), the codec encoding of the value as
  // the type, zero padding. Example: command 5, slot 1 and an empty struct
  // give 45 01.
  error::Result<std::vector<std::uint8_t>> encode_request(std::uint8_t command, std::uint8_t slot,
                                                          std::uint32_t type_id,
                                                          const bsn::BsnValue& value) const;
  // A writer holding exactly the 11 header bits, for bodies packed by hand.
  error::Result<bsn::BitWriter> write_route_header(std::uint8_t command, std::uint8_t slot) const;
  // The type of an incoming route, or Error::UnsupportedRoute.
  error::Result<std::uint32_t> incoming_type(std::uint8_t slot, std::uint8_t command) const;

  // --- Schema look-ups by name (all failures Error::NativeProtocol) ---

  error::Result<std::uint32_t> resolve_alias(std::uint32_t type_id) const;
  error::Result<std::uint32_t> member_type(std::uint32_t type_id, std::string_view member) const;
  error::Result<std::uint32_t> array_element(std::uint32_t type_id) const;
  error::Result<std::pair<Int128, std::uint32_t>> choice_variant(std::uint32_t type_id,
                                                                 std::string_view variant) const;
  // A struct value of the alias-resolved type whose fields are the given
  // pairs, in order, each under its member's declared index; a plain value
  // for an Optional member is wrapped as present.
  error::Result<bsn::BsnValue> struct_value(std::uint32_t type_id, FieldList fields) const;

  // --- Handshake requests ---

  // The resume request (slot 0, command 1). Without a region the
  // bootstrap's account region is used.
  error::Result<std::vector<std::uint8_t>> resume_request(
      const bgs::model::Zo2Bootstrap& bootstrap, std::optional<std::uint8_t> region) const;
  // The proof response (slot 0, command 2), one element per answer.
  error::Result<std::vector<std::uint8_t>> proof_response(
      const std::vector<std::vector<std::uint8_t>>& answers) const;
  // The enable-encryption record (slot 1, command 5): an empty struct.
  error::Result<std::vector<std::uint8_t>> enable_encryption() const;

  // Decodes and checks the chat server's logon response that the bootstrap
  // carries.
  error::Result<FrontLogonResponse> decode_front_logon_response(
      const bgs::model::Zo2Bootstrap& bootstrap) const;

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
};

}  // namespace native::protocol
