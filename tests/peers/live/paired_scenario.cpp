/*
 * Points the fake Game Service's account at one chat server. The address, session key and logon
 * bytes go into the account first, and the bootstrap row is built from the account last, so later
 * account changes reach the bootstrap only through another refresh_bootstrap.
 */
#include "paired_scenario.hpp"

#include <fmt/format.h>

#include "handshake_script.hpp"

namespace peers {

game_service::Scenario paired_scenario(const bgs::DeploymentSettings& settings,
                                       const native::protocol::Zo2NativeProtocol& protocol, std::uint16_t chat_port) {
  auto scenario = game_service::standard_scenario(settings);
  auto& account = scenario.account;
  const auto seed = test_seed();
  account.address = fmt::format("127.0.0.1:{}", chat_port);
  account.bootstrap_key.assign(seed.begin(), seed.end());
  const auto logon =
      front_logon_bytes(protocol, static_cast<std::uint8_t>(account.account_region), 1, account.game_account_name);
  account.logon_response.assign(logon.begin(), logon.end());
  refresh_bootstrap(scenario);
  return scenario;
}

void refresh_bootstrap(game_service::Scenario& scenario) {
  game_service::Row bootstrap;
  bootstrap.body = game_service::bootstrap_body(scenario.account);
  // Replaces the earlier rows, so repeated calls leave one.
  scenario.bootstrap = {bootstrap};
}

}  // namespace peers
