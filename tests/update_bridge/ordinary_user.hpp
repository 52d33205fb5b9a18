#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace update_test {

// Runs `check` as the user the updater runs as and returns what it returned
// (-1 when it did not end by itself). The superuser may enter and remove any
// folder whatever its mode, so a test run as the superuser runs `check` in a
// child process as the unprivileged user "nobody", who is given `folder`
// and everything in it first; any other user runs it here.
inline int as_ordinary_user(const std::filesystem::path& folder, const std::function<int()>& check) {
  if (::geteuid() != 0) return check();
  constexpr uid_t kNobody = 65534;
  if (::lchown(folder.c_str(), kNobody, kNobody) != 0) return -1;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) return -1;
  }
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(100);
    ::_exit(check());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace update_test
