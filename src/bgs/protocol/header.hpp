#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bgs/protocol/ids.hpp"

namespace bgs::protocol {

struct ObjectAddress {
  ProcessId host;                          // 1, always
  std::optional<std::uint64_t> object_id;  // 2
  friend bool operator==(const ObjectAddress&, const ObjectAddress&) = default;
};

// One nested error of a failed response. Its service_hash is a varint,
// unlike the fixed32 one of `Header`.
struct ErrorInfo {
  ObjectAddress object_address;    // 1, always
  std::uint32_t status = 0;        // 2, always
  std::uint32_t service_hash = 0;  // 3, always
  std::uint32_t method_id = 0;     // 4, always
  friend bool operator==(const ErrorInfo&, const ErrorInfo&) = default;
};

struct FanoutTarget {
  std::optional<std::string> client_id;          // 1
  std::optional<std::vector<std::uint8_t>> key;  // 2
  std::optional<std::uint64_t> object_id;        // 3
  friend bool operator==(const FanoutTarget&, const FanoutTarget&) = default;
};

// The header of every Game Service frame. A response has service_id 254 and
// repeats the request's token. Field 12 is not defined; field 16 has the
// two-byte key 82 01.
// Example: {service_id 0, method_id 1, token 0, service_hash 0x65446991}
// encodes as 08 00 10 01 18 00 5D 91 69 44 65.
struct Header {
  std::uint32_t service_id = 0;                            // 1, always
  std::optional<std::uint32_t> method_id;                  // 2
  std::uint32_t token = 0;                                 // 3, always
  std::optional<std::uint64_t> object_id;                  // 4
  std::optional<std::uint32_t> size;                       // 5
  std::optional<std::uint32_t> status;                     // 6
  std::vector<ErrorInfo> error;                            // 7
  std::optional<std::uint64_t> timeout;                    // 8
  std::optional<bool> is_response;                         // 9
  std::vector<ProcessId> forward_targets;                  // 10
  std::optional<std::uint32_t> service_hash;               // 11, fixed32
  std::optional<std::string> client_id;                    // 13
  std::vector<FanoutTarget> fanout_target;                 // 14
  std::vector<std::string> client_id_fanout_target;        // 15
  std::optional<std::vector<std::uint8_t>> client_record;  // 16
  friend bool operator==(const Header&, const Header&) = default;
};

void encode_fields(wire::Sizer& out, const ObjectAddress& m);
void encode_fields(wire::Writer& out, const ObjectAddress& m);
error::Result<void> merge_from(wire::Reader& in, ObjectAddress& m);

void encode_fields(wire::Sizer& out, const ErrorInfo& m);
void encode_fields(wire::Writer& out, const ErrorInfo& m);
error::Result<void> merge_from(wire::Reader& in, ErrorInfo& m);

void encode_fields(wire::Sizer& out, const FanoutTarget& m);
void encode_fields(wire::Writer& out, const FanoutTarget& m);
error::Result<void> merge_from(wire::Reader& in, FanoutTarget& m);

void encode_fields(wire::Sizer& out, const Header& m);
void encode_fields(wire::Writer& out, const Header& m);
error::Result<void> merge_from(wire::Reader& in, Header& m);

}  // namespace bgs::protocol
