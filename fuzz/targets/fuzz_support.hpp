#pragma once

// What the fuzz targets share: reading the shipped schema once, and a check
// that stops the run on a broken invariant even where asserts are compiled
// out, so the fuzzer records the input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "metadata/protocol_metadata.hpp"

namespace fuzz {

[[noreturn]] inline void invariant_broken(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_CHECK(cond) ((cond) ? static_cast<void>(0) : ::fuzz::invariant_broken(#cond, __FILE__, __LINE__))

// The schema the build generates into Resources; the targets are built in
// that tree, so the path is compiled in. Any input thread (libFuzzer runs
// one input at a time per process).
inline const metadata::ProtocolMetadata& shipped_schema() {
  static const metadata::ProtocolMetadata schema = [] {
    std::ifstream in(VALTRICE_BUILD_METADATA_PATH, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read the shipped schema %s\n", VALTRICE_BUILD_METADATA_PATH);
      std::abort();
    }
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                   std::istreambuf_iterator<char>());
    auto parsed = metadata::ProtocolMetadata::parse(bytes);
    if (!parsed) {
      std::fprintf(stderr, "the shipped schema does not parse: %s\n", parsed.error().message().c_str());
      std::abort();
    }
    return std::move(*parsed);
  }();
  return schema;
}

// Called from LLVMFuzzerInitialize: inputs of up to `bytes`, the size the
// target's format allows, unless the command line says otherwise
// (libFuzzer's own default of 4096 bytes reaches none of the larger
// records, messages or files).
inline void default_max_len(int* argc, char*** argv, std::size_t bytes) {
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return;
  }
  static std::string max_len;
  max_len = "-max_len=" + std::to_string(bytes);
  static char** with_max_len = new char*[std::size_t(*argc) + 2];
  for (int i = 0; i < *argc; ++i) with_max_len[i] = (*argv)[i];
  with_max_len[*argc] = max_len.data();
  with_max_len[*argc + 1] = nullptr;
  *argc += 1;
  *argv = with_max_len;
}

inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace fuzz
