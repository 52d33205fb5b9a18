// A release archive unpacked into a fresh folder (in memory where the system
// offers it). Whatever the bytes, nothing lands beside the folder; a refused
// archive leaves no folder; an accepted one (itself no more than 0755) holds
// only files, folders and links that resolve inside it, no file or folder
// with more than 0755.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.hpp"
#include "update_bridge/archive_extract.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& scratch() {
  static const fs::path folder = [] {
    std::string pattern = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    pattern += "/valtrice-fuzz-archive-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  static const bool cleaned_at_exit = std::atexit([] {
                                        std::error_code ec;
                                        fs::remove_all(folder, ec);
                                      }) == 0;
  (void)cleaned_at_exit;
  return folder;
}

bool inside(const fs::path& root, const fs::path& path) {
  const auto [end, rest] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return end == root.end();
}

}  // namespace

// Archives with many entries, long names and file contents.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::default_max_len(argc, argv, 256 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path out = scratch() / "out";
  const update_bridge::ExtractLimits limits{.max_bytes = 16 << 20, .max_entries = 1000};
  const auto result = update_bridge::extract_archive(std::span(data, size), out, limits);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(scratch(), ec)) FUZZ_CHECK(entry.path() == out);
  if (!result) {
    FUZZ_CHECK(!fs::exists(out));
    return 0;
  }
  const fs::path root = fs::canonical(out);
  struct stat made {};
  FUZZ_CHECK(::lstat(out.c_str(), &made) == 0 && (made.st_mode & 07777 & ~mode_t(0755)) == 0);
  for (auto it = fs::recursive_directory_iterator(out, ec); it != fs::recursive_directory_iterator(); ++it) {
    struct stat st {};
    FUZZ_CHECK(::lstat(it->path().c_str(), &st) == 0);
    FUZZ_CHECK(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode));
    if (!S_ISLNK(st.st_mode)) FUZZ_CHECK((st.st_mode & 07777 & ~mode_t(0755)) == 0);
    if (S_ISLNK(st.st_mode)) FUZZ_CHECK(inside(root, fs::weakly_canonical(it->path(), ec)));
  }
  fs::remove_all(out, ec);
  return 0;
}
