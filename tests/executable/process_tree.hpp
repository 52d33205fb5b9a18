#pragma once

// A process and the processes it started (and they started), read from
// /proc: the program's login helper and the web engine's processes under it.

#include <sys/types.h>

#include <vector>

namespace process_harness {

// `root` first, then its descendants; empty once `root` is gone.
std::vector<pid_t> process_tree(pid_t root);

// The parent of `pid`, or 0 when it is gone.
pid_t parent_of(pid_t pid);

// The sum over the tree of one field of each process's /proc file, in KiB:
// ("status", "VmRSS:") is resident memory, ("smaps_rollup", "Pss:") shares
// each shared page out among the processes that map it.
long tree_kib(pid_t root, const char* file, const char* field);

}  // namespace process_harness
