# Which processes run a program. Sourced, not run.
#
# One look at every process's program: a shell that reads each one's link
# in turn takes seconds on a desktop's few hundred processes.

# running_program FILE: the ids of the processes that run FILE (its full
# path), one a line.
running_program() {
  running_matching "$(printf '%s' "$1" | sed 's/[][*?\\]/\\&/g')"
}

# running_from FOLDER: the ids of the processes whose program lies in
# FOLDER (its full path), one a line.
running_from() {
  running_matching "$(printf '%s' "$1" | sed 's/[][*?\\]/\\&/g')/*"
}

# running_matching PATTERN: the ids of the processes whose program's path
# matches the shell pattern.
running_matching() {
  find /proc/[0-9]*/exe -maxdepth 0 -lname "$1" 2>/dev/null | sed 's|^/proc/\([0-9]*\)/exe$|\1|'
}
