#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>

namespace bgs::client {

// The debug form of an optional header number in error texts.
// Example: Some(1898188341) for a value, None for an absent one.
inline std::string optional_text(const std::optional<std::uint32_t>& value) {
  return value ? fmt::format("Some({})", *value) : std::string("None");
}

}  // namespace bgs::client
