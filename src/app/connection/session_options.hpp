#pragma once

#include "app/connection/metadata_location.hpp"
#include "bgs/deployment_settings.hpp"
#include "chat/session/session_environment.hpp"

namespace app::connection {

// What a session takes from the start of the program besides its command:
// the deployment's values, the clocks and random source of the chat
// session, and where to look for the protocol metadata (read when a session
// starts when absent, so the variables in force at that time count).
struct SessionOptions {
  bgs::DeploymentSettings settings;
  chat::session::SessionEnvironment environment = chat::session::SessionEnvironment::system();
  std::optional<MetadataSearch> metadata_search;
};

}  // namespace app::connection
