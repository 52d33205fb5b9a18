/*
 * Finds a process's descendants by reading each process's parent from /proc, then sums a memory
 * field over them. Processes may come and go during the reading, so the tree is only a snapshot,
 * and one whose file can no longer be read adds nothing to the sum.
 */
#include "process_tree.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace process_harness {

pid_t parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // "pid (name) state ppid …": the name may hold spaces and brackets.
  const auto close = line.rfind(')');
  char state = 0;
  int parent = 0;
  if (close == std::string::npos || std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) return 0;
  return pid_t(parent);
}

std::vector<pid_t> process_tree(pid_t root) {
  if (parent_of(root) == 0) return {};
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = pid_t(std::stol(name));
    if (const pid_t parent = parent_of(pid)) children.emplace(parent, pid);
  }
  std::vector<pid_t> tree = {root};
  // The list grows while it is walked, hence the index: push_back may invalidate iterators. Root
  // 10 with children 11 and 12, and 13 under 11, gives 10, 11, 12, 13.
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const auto [first, last] = children.equal_range(tree[i]);
    for (auto it = first; it != last; ++it) tree.push_back(it->second);
  }
  return tree;
}

// The colon belongs in `field`: "Pss:" then does not also match a line that starts with "Pss_".
long tree_kib(pid_t root, const char* file, const char* field) {
  long total = 0;
  for (pid_t pid : process_tree(root)) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(field, 0) == 0) total += std::stol(line.substr(std::strlen(field)));
  }
  return total;
}

}  // namespace process_harness
