#pragma once

#include <filesystem>

namespace update_bridge {

// Removes `path` and everything under it, folders that deny their owner
// reading, writing or entering them included: an archive may carry such
// modes, and a folder that stays would block its name for good. Links are
// removed, never followed. True when nothing is left at `path`. Any thread.
bool remove_folder(const std::filesystem::path& path);

}  // namespace update_bridge
