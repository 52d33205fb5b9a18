#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace native::stream {

// Writes a diagnostic dump of received (decrypted) traffic, replacing the
// file's content. The dumps go to fixed names in the shared temporary
// folder, so the file is opened without following a symbolic link, must be
// a regular file of this user, and is made readable by this user alone
// (mode 0600). The error is the system's text.
// Example: a symbolic link at `path` fails with "Too many levels of symbolic links".
std::expected<void, std::string> write_diagnostic_dump(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace native::stream
