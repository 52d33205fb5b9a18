/*
 * Builds a session runner from default options in which only the settings are replaced, by the
 * loaded deployment's.
 */
#include "app/connection/deployed_session.hpp"

#include <utility>

#include "app/connection/deployment_file.hpp"
#include "app/connection/session.hpp"
#include "app/connection/session_options.hpp"
#include "error/try.hpp"

namespace app::connection {

error::Result<SessionRunner> deployed_session_runner() {
  SessionOptions options;
  // TRY returns a failed load's error to the caller, so no runner is built on default settings.
  options.settings = TRY(load_deployment_settings());
  return session_runner(std::move(options));
}

}  // namespace app::connection
