#pragma once

// A throw-away home for a program under test and the local service's
// files, and the environment that starts the program there against the
// service.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace process_harness {

class TempHome {
 public:
  // A fresh folder "<prefix>XXXXXX" under the system's temporary folder;
  // root() is empty when it could not be made.
  explicit TempHome(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data())) root_ = pattern;
  }
  ~TempHome() {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// The environment that starts the program with its settings, data and
// cache in `home`, against the local service whose --out folder is
// `service` (its deployment file and test authority), on the X display.
inline std::vector<std::string> client_environment(const std::filesystem::path& home,
                                                   const std::filesystem::path& service) {
  const std::string root = home.string();
  return {"HOME=" + root,
          "XDG_CONFIG_HOME=" + root + "/config",
          "XDG_DATA_HOME=" + root + "/data",
          "XDG_CACHE_HOME=" + root + "/cache",
          "VALTRICE_DEPLOYMENT=" + (service / "deployment.json").string(),
          "SSL_CERT_FILE=" + (service / "test-authority.pem").string(),
          "QT_QPA_PLATFORM=xcb",
          "QTWEBENGINE_DISABLE_SANDBOX=1"};
}

}  // namespace process_harness
