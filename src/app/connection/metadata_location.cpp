/*
 * Finds the protocol metadata on disk and loads it. The search places are gathered first from the
 * environment, the running program's path and build-time constants, then turned into an ordered
 * list of candidate files. The first regular file in that list is read and parsed. Only when there
 * is none are executables tried, and the largest metadata blob found inside the chosen one is
 * returned.
 */
#include "app/connection/metadata_location.hpp"
#include "error/try.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace app::connection {

namespace {

// Limits the climb from the program's path, so a deeply nested program does not search all the way
// up to the root.
constexpr int kAncestors = 5;

// A variable set to an empty text counts as present; the empty path it yields then fails stat and
// is passed over.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// stat follows links, so a link to a regular file counts as one.
bool is_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> first_regular_file(const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates) {
    if (is_regular_file(candidate)) return candidate;
  }
  return std::nullopt;
}

error::Result<std::vector<std::uint8_t>> read_whole(const std::string& path) {
  // The deleter closes the file on every return; unique_ptr does not call it for the null pointer
  // of a failed open.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rbe"), &std::fclose);
  if (!file) return error::fail(error::Error::last_os_error());
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  while (true) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes.insert(bytes.end(), chunk, chunk + got);
    // A short read means either end of file or an error, and ferror below tells which.
    if (got < sizeof chunk) break;
  }
  if (std::ferror(file.get())) return error::fail(error::Error::last_os_error());
  return bytes;
}

}  // namespace

MetadataSearch MetadataSearch::from_environment() {
  MetadataSearch search;
  search.metadata_variable = variable("ZO2_PROTOCOL_METADATA");
  search.executable_variable = variable("ZO2_PROTOCOL_EXECUTABLE");
  std::error_code failure;
  // The error_code overload does not throw; if the link cannot be read, the program's path is
  // simply left out of the search.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", failure);
  if (!failure) search.running_executable = self.string();
#ifdef VALTRICE_BUILD_METADATA_PATH
  search.build_metadata = VALTRICE_BUILD_METADATA_PATH;
#endif
#ifdef VALTRICE_SCHEMA_SOURCE_DIR
  search.build_executable = std::string(VALTRICE_SCHEMA_SOURCE_DIR) + "/../../.analysis/ZO2-x64-97364.unpacked.exe";
#endif
  return search;
}

std::vector<std::string> metadata_candidates(const MetadataSearch& search) {
  std::vector<std::string> candidates;
  if (search.metadata_variable) candidates.push_back(*search.metadata_variable);
  if (search.running_executable) {
    std::filesystem::path at(*search.running_executable);
    candidates.push_back((at / kMetadataFileName).string());
    // The root has no relative part, so the loop stops there; its parent is itself and would be
    // listed again.
    for (int i = 0; i < kAncestors && at.has_relative_path(); ++i) {
      at = at.parent_path();
      candidates.push_back((at / kMetadataFileName).string());
    }
  }
  if (search.build_metadata) candidates.push_back(*search.build_metadata);
  return candidates;
}

error::Result<metadata::ProtocolMetadata> locate_protocol_metadata(const MetadataSearch& search) {
  if (const auto file = first_regular_file(metadata_candidates(search))) {
    auto bytes = TRY(read_whole(*file));
    return metadata::ProtocolMetadata::parse(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
  }
  // Reached only when no metadata candidate is a regular file; one that exists but fails to read
  // or parse has already returned its error.
  std::vector<std::string> executables;
  if (search.executable_variable) executables.push_back(*search.executable_variable);
  if (search.build_executable) executables.push_back(*search.build_executable);
  const auto executable = first_regular_file(executables);
  if (!executable) {
    return error::fail(error::Error::metadata("could not locate ZO2 protocol metadata; set ZO2_PROTOCOL_METADATA"));
  }
  auto image = TRY(read_whole(*executable));
  auto blobs = metadata::find_metadata_blobs(image);
  // The selection below starts from element 0, so an empty list has to leave here.
  if (blobs.empty()) return error::fail(error::Error::metadata("the executable contains no valid native BSN metadata"));
  // The largest blob; among equally long ones the last found.
  std::size_t best = 0;
  for (std::size_t i = 1; i < blobs.size(); ++i) {
    // Using >= lets a later blob of equal size win: sizes 10, 30, 30 move best from 0 to 1 to 2.
    if (blobs[i].second.bytes().size() >= blobs[best].second.bytes().size()) best = i;
  }
  // A vector element is not moved implicitly on return, so the move is spelled out to avoid asking
  // for a copy.
  return std::move(blobs[best].second);
}

}  // namespace app::connection
