#pragma once

// The ConnectionService messages: Connect (bindless) and the server's echo.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bgs/protocol/ids.hpp"

namespace bgs::protocol {

// Sent only; the client always asks for bindless RPC, so it encodes as 18 01.
struct ConnectRequest {
  bool use_bindless_rpc = true;  // 3
};

struct BindResponse {
  std::vector<std::uint32_t> imported_service_id;  // 1, packed or not
  friend bool operator==(const BindResponse&, const BindResponse&) = default;
};

struct ContentHandle {
  std::uint32_t region = 0;              // 1, fixed32, always
  std::uint32_t usage = 0;               // 2, fixed32, always
  std::vector<std::uint8_t> hash;        // 3, always
  std::optional<std::string> proto_url;  // 4
  friend bool operator==(const ContentHandle&, const ContentHandle&) = default;
};

struct ConnectionMeteringContentHandles {
  std::vector<ContentHandle> content_handle;  // 1
  friend bool operator==(const ConnectionMeteringContentHandles&, const ConnectionMeteringContentHandles&) = default;
};

// Received only; the client keeps none of its fields after the check.
struct ConnectResponse {
  ProcessId server_id;                                                          // 1, always
  std::optional<ProcessId> client_id;                                           // 2
  std::optional<std::uint32_t> bind_result;                                     // 3
  std::optional<BindResponse> bind_response;                                    // 4
  std::optional<ConnectionMeteringContentHandles> content_handle_array;         // 5
  std::optional<std::uint64_t> server_time;                                     // 6
  std::optional<bool> use_bindless_rpc;                                         // 7
  std::optional<ConnectionMeteringContentHandles> binary_content_handle_array;  // 8
  friend bool operator==(const ConnectResponse&, const ConnectResponse&) = default;
};

// Received only (method 3 of the server).
struct EchoRequest {
  std::optional<std::uint64_t> time;                 // 1, fixed64
  std::optional<bool> network_only;                  // 2
  std::optional<std::vector<std::uint8_t>> payload;  // 3
  std::optional<ProcessId> forward;                  // 4
  std::optional<std::string> forward_client_id;      // 5
  friend bool operator==(const EchoRequest&, const EchoRequest&) = default;
};

// Sent only, as the answer to an EchoRequest.
// Example: {time 1, payload "ab"} encodes as 09 01 00 00 00 00 00 00 00 12 02 61 62.
struct EchoResponse {
  std::optional<std::uint64_t> time;                 // 1, fixed64
  std::optional<std::vector<std::uint8_t>> payload;  // 2
};

void encode_fields(wire::Sizer& out, const ConnectRequest& m);
void encode_fields(wire::Writer& out, const ConnectRequest& m);
void encode_fields(wire::Sizer& out, const EchoResponse& m);
void encode_fields(wire::Writer& out, const EchoResponse& m);

error::Result<void> merge_from(wire::Reader& in, BindResponse& m);
error::Result<void> merge_from(wire::Reader& in, ContentHandle& m);
error::Result<void> merge_from(wire::Reader& in, ConnectionMeteringContentHandles& m);
error::Result<void> merge_from(wire::Reader& in, ConnectResponse& m);
error::Result<void> merge_from(wire::Reader& in, EchoRequest& m);

}  // namespace bgs::protocol
