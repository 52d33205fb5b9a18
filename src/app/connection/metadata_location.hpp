#pragma once

// Where a session finds the chat protocol's schema: a metadata file, or
// failing that an executable that embeds one.

#include <optional>
#include <string>

#include "error/error.hpp"
#include "metadata/protocol_metadata.hpp"

namespace app::connection {

inline constexpr const char* kMetadataFileName = "Resources/zo2-97364-metadata.bin";

// The places to look, in order. Every member may be absent.
struct MetadataSearch {
  std::optional<std::string> metadata_variable;    // ZO2_PROTOCOL_METADATA
  std::optional<std::string> executable_variable;  // ZO2_PROTOCOL_EXECUTABLE
  std::optional<std::string> running_executable;   // the path of this program
  std::optional<std::string> build_metadata;       // the file the build generated
  std::optional<std::string> build_executable;     // an executable named at build time

  // The variables as they are now, this program's path and the build's
  // fallbacks. Network thread (it reads the environment).
  static MetadataSearch from_environment();
};

// The metadata file candidates in order: the variable's path; this
// program's path joined with "Resources/zo2-97364-metadata.bin", then each
// of its ancestors, nearest first, at most five; the build's file.
// Example: running "/a/b/c" gives "/a/b/c/Resources/…", "/a/b/Resources/…",
// "/a/Resources/…", "/Resources/…" (then the build's file).
std::vector<std::string> metadata_candidates(const MetadataSearch& search);

// The parsed metadata: the first metadata candidate that is a regular file
// (links followed) is read and parsed, and its failure is final; with none,
// the first executable candidate is scanned and its largest blob taken (the
// later of equally long ones). Network thread only.
error::Result<metadata::ProtocolMetadata> locate_protocol_metadata(const MetadataSearch& search);

}  // namespace app::connection
