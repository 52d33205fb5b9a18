#pragma once

// A fresh home folder for one test: HOME points at it while the fixture
// lives, and the earlier HOME comes back afterwards. Set it up before any
// network thread starts: the thread reads HOME.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace chat_test {

class TempHome {
 public:
  TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "valtrice-home-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    if (const char* old = std::getenv("HOME")) saved_ = old;
    ::setenv("HOME", root_.c_str(), 1);
  }
  ~TempHome() {
    if (saved_) {
      ::setenv("HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path folder() const { return root_ / "Library" / "Application Support" / "Valtrice"; }
  std::filesystem::path file() const { return folder() / "web-credentials.bin"; }

 private:
  std::filesystem::path root_;
  std::optional<std::string> saved_;
};

}  // namespace chat_test
