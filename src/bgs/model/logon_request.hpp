#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "bgs/protocol/authentication.hpp"

namespace bgs::model {

// The 75-byte client version text of the logon request.
inline constexpr std::string_view kClientVersion =
    "Battle.net Game Service SDK v1.48.2 \"cf68e241e0\"/104 (Jul 14 2026 19:45:54)";

// The logon request: program "S2", platform "Mc64", locale "enUS", the
// client version, application version 0, field 10 true, and a copy of the
// stored web credentials when given (an empty view gives an empty field 12).
// Example: without credentials it encodes as the 97 bytes
// 0A 02 "S2" 12 04 "Mc64" 1A 04 "enUS" 2A 4B <version> 30 00 50 01; with the
// credentials 01 02 03 it goes on with 62 03 01 02 03.
protocol::authentication::v1::LogonRequest default_logon_request(
    std::optional<std::span<const std::uint8_t>> cached_web_credentials);

}  // namespace bgs::model
