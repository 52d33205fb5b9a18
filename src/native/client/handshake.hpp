#pragma once

#include <cstdint>
#include <string_view>

#include "bgs/deployment_settings.hpp"
#include "bgs/model/bootstrap.hpp"
#include "error/error.hpp"
#include "native/client/native_connection.hpp"

namespace native::client {

// The resume and proof handshake over a freshly connected connection, up to
// protection switched on in both directions and the session key kept:
// resume request; configuration; proof request answered (the thumbprint of
// `peer_address` checked against the deployment's modulus); regulator
// updates skipped; the server's proof in the resume response checked; the
// enable-encryption record sent in clear. The first failure ends it.
// Network thread only; each receive is bounded by the socket's read time-out.
error::Result<void> run_handshake(NativeConnection& connection, const bgs::model::Zo2Bootstrap& bootstrap,
                                  std::uint8_t game_account_region, std::string_view peer_address,
                                  const bgs::DeploymentSettings& settings);

}  // namespace native::client
