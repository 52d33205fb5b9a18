#pragma once

// The AuthenticationService messages: the logon request, the web challenge
// and its answer, the logon callbacks and the web credentials.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bgs/model/wiping_allocator.hpp"
#include "bgs/protocol/ids.hpp"

namespace bgs::protocol::authentication::v1 {

// Sent only (method 1). Fields 4, 7, 14 and 15 are declared by the service
// and never set here; field 10 is a flag the client always sends as true.
// The stored web credentials sit in a wiping buffer, so the request and its
// encoding leave no copy behind.
struct LogonRequest {
  std::optional<std::string> program;                         // 1
  std::optional<std::string> platform;                        // 2
  std::optional<std::string> locale;                          // 3
  std::optional<std::string> text_4;                          // 4
  std::optional<std::string> version;                         // 5
  std::optional<std::int32_t> application_version;            // 6, a signed varint
  std::optional<bool> flag_7;                                 // 7
  std::optional<bool> flag_10;                                // 10
  std::optional<model::SecretBuffer> cached_web_credentials;  // 12
  std::optional<std::string> text_14;                         // 14
  std::optional<std::string> text_15;                         // 15
};

// Sent only (method 7): the web-login ticket, in a wiping buffer.
struct VerifyWebCredentialsRequest {
  model::SecretBuffer ticket;  // 1, always
};

// Received only (challenge callback 3).
struct ChallengeExternalRequest {
  std::optional<std::string> request_token;          // 1
  std::optional<std::string> payload_type;           // 2
  std::optional<std::vector<std::uint8_t>> payload;  // 3
};

// Received only (challenge callback 4).
struct ChallengeExternalResult {
  std::optional<std::string> request_token;  // 1
  std::optional<bool> passed;                // 2
};

// Received only (logon callback 5). The session key sits in a wiping buffer
// until `LogonSession::try_from` takes it over.
struct LogonResult {
  std::uint32_t error_code = 0;                    // 1, always
  std::optional<EntityId> account_id;              // 2
  std::vector<EntityId> game_account_id;           // 3
  std::optional<std::string> email;                // 4
  std::vector<std::uint32_t> available_region;     // 5, packed or not
  std::optional<std::uint32_t> connected_region;   // 6
  std::optional<std::string> battle_tag;           // 7
  std::optional<std::string> geoip_country;        // 8
  std::optional<model::SecretBuffer> session_key;  // 9
  std::optional<bool> restricted_mode;             // 10
  std::optional<std::string> client_id;            // 11
};

// Received only (logon callback 10).
struct LogonUpdateRequest {
  std::uint32_t error_code = 0;  // 1, always
};

// Received only (logon callback 14).
struct GameAccountSelectedRequest {
  std::uint32_t result = 0;                 // 1, always
  std::optional<EntityId> game_account_id;  // 2
};

// Sent only (method 8): the program code S2, "S" in the higher byte.
// Example: always encodes as 0D 32 53 00 00.
struct GenerateWebCredentialsRequest {
  std::uint32_t program = 0x00005332;  // 1, fixed32, always
};

// Received only; a later field 1 replaces an earlier one.
struct GenerateWebCredentialsResponse {
  std::optional<model::SecretBuffer> web_credentials;  // 1
};

void encode_fields(wire::Sizer& out, const LogonRequest& m);
void encode_fields(wire::Writer& out, const LogonRequest& m);
void encode_fields(wire::Sizer& out, const VerifyWebCredentialsRequest& m);
void encode_fields(wire::Writer& out, const VerifyWebCredentialsRequest& m);
void encode_fields(wire::Sizer& out, const GenerateWebCredentialsRequest& m);
void encode_fields(wire::Writer& out, const GenerateWebCredentialsRequest& m);

error::Result<void> merge_from(wire::Reader& in, ChallengeExternalRequest& m);
error::Result<void> merge_from(wire::Reader& in, ChallengeExternalResult& m);
error::Result<void> merge_from(wire::Reader& in, LogonResult& m);
error::Result<void> merge_from(wire::Reader& in, LogonUpdateRequest& m);
error::Result<void> merge_from(wire::Reader& in, GameAccountSelectedRequest& m);
error::Result<void> merge_from(wire::Reader& in, GenerateWebCredentialsResponse& m);

}  // namespace bgs::protocol::authentication::v1
