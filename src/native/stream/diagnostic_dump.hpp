#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace native::stream {

// Writes a diagnostic dump of received (decrypted) traffic to `path`,
// replacing the file's content. The file is opened without following a
// symbolic link and without waiting (a FIFO put in its place fails rather
// than holding the network thread), must be a regular file of this user,
// and is made readable by this user alone (mode 0600). The error is the
// system's text.
// Example: a symbolic link at `path` fails with "Too many levels of symbolic links".
std::expected<void, std::string> write_diagnostic_dump(const std::string& path, std::span<const std::uint8_t> bytes);

// The user's private folder for the dumps the program names itself:
// "Valtrice/diagnostics" in the user's cache folder, $XDG_CACHE_HOME when
// that is an absolute path, else $HOME/.cache.
// Example: HOME=/home/a and no XDG_CACHE_HOME → "/home/a/.cache/Valtrice/diagnostics".
std::expected<std::string, std::string> diagnostic_folder();

// Writes the dump `name` (e.g. "valtrice-record-13-54.bin") into the
// private folder as write_diagnostic_dump() writes a file, and returns its
// path. The folder and its missing parents are made with mode 0700; the
// folder must be a directory of this user's, not a link, and is set to
// 0700 before anything is written into it.
std::expected<std::string, std::string> write_private_dump(std::string_view name, std::span<const std::uint8_t> bytes);

}  // namespace native::stream
