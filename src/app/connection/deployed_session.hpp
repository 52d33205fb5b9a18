#pragma once

#include "app/connection/network_thread.hpp"
#include "error/error.hpp"

namespace app::connection {

// The sessions of the program as deployed: the deployment's values from the
// file VALTRICE_DEPLOYMENT names (the compiled-in placeholders without
// one), the system's clocks, random source and name look-up, and the
// protocol metadata looked for when a session starts. The launch hands it
// to `spawn_client` and so needs nothing of the layers under the
// connection. A deployment file that cannot be used fails here, with its
// Error::Io text, before anything starts. Start-up, any thread.
error::Result<SessionRunner> deployed_session_runner();

}  // namespace app::connection
