#pragma once

#include "app/connection/metadata_location.hpp"
#include "bgs/deployment_settings.hpp"
#include "chat/session/session_environment.hpp"
#include "wire/name_resolver.hpp"

namespace app::connection {

// What a session takes from the start of the program besides its command:
// the deployment's values, the clocks and random source of the chat
// session, and where to look for the protocol metadata (read when a session
// starts when absent, so the variables in force at that time count).
struct SessionOptions {
  bgs::DeploymentSettings settings;
  chat::session::SessionEnvironment environment = chat::session::SessionEnvironment::system();
  std::optional<MetadataSearch> metadata_search;
  // How both servers' host names are looked up.
  wire::NameResolver resolver = wire::system_resolver();
};

}  // namespace app::connection
