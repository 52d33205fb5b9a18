#pragma once

// The GameUtilities messages: the front request and its attribute answer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bgs/model/wiping_allocator.hpp"
#include "bgs/protocol/ids.hpp"

namespace bgs::protocol {

// A typed value. The client sends exactly one field. Blobs and messages sit
// in wiping buffers because the answer carries the session key and the logon
// response in them.
struct Variant {
  std::optional<bool> bool_value;                    // 2
  std::optional<std::int64_t> int_value;             // 3
  std::optional<double> float_value;                 // 4, 64-bit
  std::optional<std::string> string_value;           // 5
  std::optional<model::SecretBuffer> blob_value;     // 6
  std::optional<model::SecretBuffer> message_value;  // 7
  std::optional<std::string> fourcc_value;           // 8
  std::optional<std::uint64_t> uint_value;           // 9
  std::optional<EntityId> entity_id_value;           // 10
  friend bool operator==(const Variant&, const Variant&) = default;
};

struct Attribute {
  std::string name;  // 1, always (empty when missing)
  Variant value;     // 2, always (no field when missing)
  friend bool operator==(const Attribute&, const Attribute&) = default;
};

// Field 6 of ClientRequest; the client never sets it.
struct ClientInfo {
  std::optional<std::string> name;  // 1
  std::optional<bool> enabled;      // 2
  friend bool operator==(const ClientInfo&, const ClientInfo&) = default;
};

// Sent only. Fields 2, 3, 5 and 6 are declared by the service but never set
// by this client.
struct ClientRequest {
  std::vector<Attribute> attribute;         // 1
  std::optional<ProcessId> host;            // 2
  std::optional<EntityId> account_id;       // 3
  std::optional<EntityId> game_account_id;  // 4
  std::optional<std::uint32_t> program;     // 5, fixed32
  std::optional<ClientInfo> client_info;    // 6
};

// Received only.
struct ClientResponse {
  std::vector<Attribute> attribute;  // 1
};

void encode_fields(wire::Sizer& out, const Variant& m);
void encode_fields(wire::Writer& out, const Variant& m);
void encode_fields(wire::Sizer& out, const Attribute& m);
void encode_fields(wire::Writer& out, const Attribute& m);
void encode_fields(wire::Sizer& out, const ClientInfo& m);
void encode_fields(wire::Writer& out, const ClientInfo& m);
void encode_fields(wire::Sizer& out, const ClientRequest& m);
void encode_fields(wire::Writer& out, const ClientRequest& m);

error::Result<void> merge_from(wire::Reader& in, Variant& m);
error::Result<void> merge_from(wire::Reader& in, Attribute& m);
error::Result<void> merge_from(wire::Reader& in, ClientResponse& m);

}  // namespace bgs::protocol
