#pragma once

// The deployment's values from a JSON file. Every member is optional and
// overrides the compiled-in placeholder; anything the file gets wrong
// (invalid JSON, an unknown member, a wrong type or length) is refused as a
// whole with a text that names the file, so a mistyped setting never
// leaves a placeholder silently in force.
//
//   {
//     "regional_host": "localhost",          text, 1 to 255 bytes
//     "regional_port": 1119,                 1 to 65535
//     "subprotocol_token": "...",            17 ASCII characters
//     "account_host": "...",                 18 bytes
//     "thumbprint_modulus": "hex",           512 bytes, least significant first
//     "receive_label": "hex",                16 bytes
//     "send_label": "hex",                   16 bytes
//     "toon_select_addend": 0,               u32
//     "cache_request_addend": 0              u32
//   }
//
// The check-value function itself is code and stays compiled in.

#include <string>
#include <string_view>

#include "bgs/deployment_settings.hpp"
#include "error/error.hpp"

namespace app::connection {

// The environment variable that names the deployment file.
inline constexpr const char* kDeploymentVariable = "VALTRICE_DEPLOYMENT";

// The settings `text` describes over `base`. `source` names the file in
// error texts. Any thread.
// Example: {"regional_port": 4000} gives the base with port 4000;
// {"regional_port": "4000"} fails with
// "deployment file f.json: regional_port must be a number from 1 to 65535".
error::Result<bgs::DeploymentSettings> parse_deployment_settings(std::string_view text, std::string_view source,
                                                                 bgs::DeploymentSettings base = {});

// The settings the file named by VALTRICE_DEPLOYMENT gives, or the
// compiled-in placeholders when the variable is unset or empty. Failures
// are Error::Io texts that name the file. Start-up, any thread.
error::Result<bgs::DeploymentSettings> load_deployment_settings();

// The JSON text of every data member of `settings`, for tools that write a
// deployment file. Any thread.
std::string deployment_settings_json(const bgs::DeploymentSettings& settings);

}  // namespace app::connection
