/*
 * Turns a logon result into a session, checking the error code before the key so that a rejection
 * is reported as such.
 */
#include "bgs/model/logon_session.hpp"
#include "error/try.hpp"

#include <fmt/format.h>

namespace bgs::model {

using error::Error;
using error::fail;

error::Result<LogonSession> LogonSession::try_from(protocol::authentication::v1::LogonResult result) {
  if (result.error_code != 0) {
    return fail(Error::server_rejected(fmt::format("Battle.net authentication failed: {}", result.error_code)));
  }
  if (!result.session_key) return fail(Error::bgs("LogonResult has no session key"));
  // A key that is present but empty fails here, in make.
  auto key = TRY(SecretBytes::make(std::move(*result.session_key)));
  // An empty game account list is accepted; build_front_request refuses it later. An absent
  // restricted_mode counts as false.
  return LogonSession{result.account_id, std::move(result.game_account_id), std::move(result.available_region),
                      std::move(key),    result.connected_region,           result.restricted_mode.value_or(false)};
}

}  // namespace bgs::model
