#pragma once

// The fake chat server's own readers of the requests the client packs by
// hand (toon selection, cache stream request, profile read), written from
// the bit layouts independently of the client's builders. Each reads one
// whole record from the front of the peer's buffer, header included, and
// checks the route and the fixed fields.

#include <cstdint>
#include <string>
#include <vector>

#include "bgs/deployment_settings.hpp"
#include "bsn/bits.hpp"
#include "error/error.hpp"
#include "native/protocol/zo2_native_protocol.hpp"

namespace peers {

struct ToonSelectRequest {
  std::string name;
  std::uint32_t realm = 0;
  bool check_value_ok = false;  // the 10-bit check value matches the settings' function
};

struct CacheRequest {
  std::uint32_t id = 0;
  std::uint32_t channel = 0;  // the three codes, big-endian numbers of their bytes
  std::uint32_t item = 0;
  std::uint32_t locale = 0;
  bool check_value_ok = false;  // the 23-bit check value matches
};

struct ProfileReadRequest {
  std::uint32_t request_id = 0;
  std::uint32_t label = 0;
  std::uint64_t id = 0;
  std::vector<std::uint8_t> path;
};

error::Result<ToonSelectRequest> read_toon_select(bsn::BitReader& reader, const bgs::DeploymentSettings& settings);
error::Result<CacheRequest> read_cache_request(bsn::BitReader& reader, const bgs::DeploymentSettings& settings);
error::Result<ProfileReadRequest> read_profile_read(bsn::BitReader& reader,
                                                    const native::protocol::Zo2NativeProtocol& protocol);

}  // namespace peers
