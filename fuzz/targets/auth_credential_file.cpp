// The stored web credentials as the logon reads them back: the input becomes
// the file's contents, up to one byte past the 16384-byte limit. What loads
// is exactly the file; a file of the wrong length counts as nothing stored.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "auth/file_credential_store.hpp"
#include "fuzz_support.hpp"

namespace {

// In memory where the system offers it: on a disk, rewriting the file for
// every input leaves the run waiting on the file system, not loading.
const std::string& file_path() {
  static const std::string path = [] {
    std::string folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    folder += "/valtrice-fuzz-credentials-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    return folder + "/web-credentials.bin";
  }();
  static const bool cleaned_at_exit = std::atexit([] {
                                        ::unlink(path.c_str());
                                        ::rmdir(path.substr(0, path.rfind('/')).c_str());
                                      }) == 0;
  (void)cleaned_at_exit;
  return path;
}

void write_file(const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(file_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) std::abort();
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

// Files on both sides of the 16384-byte limit.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::default_max_len(argc, argv, auth::kMaxCredentialBytes + 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> contents(data, data + size);
  write_file(contents);

  const auth::FileCredentialStore store(file_path());
  auto loaded = auth::load_for_logon(store);
  FUZZ_CHECK(loaded.has_value());
  if (contents.empty() || contents.size() > auth::kMaxCredentialBytes) {
    FUZZ_CHECK(!loaded->has_value());
  } else {
    FUZZ_CHECK(loaded->has_value());
    const auto bytes = (*loaded)->expose();
    FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), contents.begin(), contents.end()));
  }
  return 0;
}
