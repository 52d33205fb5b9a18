#pragma once

#include "bgs/model/logon_session.hpp"
#include "bgs/protocol/game_utilities.hpp"
#include "error/error.hpp"

namespace bgs::model {

// The GameUtilities front request: four attributes, each with one typed
// value, in this order: "LogonTokenRequest" = string "0.0.1",
// "environment" = string "US", "session_key" = blob (a copy of the logon
// session key, in a wiping buffer), "locale" = string "enUS"; and
// game_account_id = the first game account of the logon. Fails with
// "LogonResult has no selected ZO2 game account" when there is none.
error::Result<protocol::ClientRequest> build_front_request(const LogonSession& logon);

}  // namespace bgs::model
