# What scripts/run and scripts/test show on the terminal, and the log that
# keeps the rest. Sourced, not run: set `name` (the word every line starts
# with) and `log` (the log file) first.
#
# The terminal shows a line for each step, a build's or a test run's count
# as it goes ("step n of N", in place on a terminal, every tenth of the way
# otherwise), and what went wrong, or what Ctrl-C stopped; everything else
# goes to the log. The log of the run before is kept beside it as "$log.1".
: "${name:?set name before sourcing steps.sh}" "${log:?set log before sourcing steps.sh}"

# "yes" once Ctrl-C was pressed (catch_interrupt).
interrupted=no

# catch_interrupt ARGUMENTS...: Ctrl-C, which the terminal sends to every
# program of the command at once, sets `interrupted` in place of ending the
# command there, so that it waits for its programs to end and then says what
# the keys stopped. A shell started ignoring the signal (as a command started
# in the background of another script is) cannot catch it: the command then
# starts again, with the command's own arguments, with the signal's default
# action restored. Called first, from the checkout's top folder.
catch_interrupt() {
  ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' "/proc/$$/status" 2>/dev/null || true)
  if [ -n "$ignored" ] && [ $((0x${ignored#????????} & 2)) -ne 0 ]; then
    exec env --default-signal=INT "scripts/${0##*/}" "$@"
  fi
  trap 'interrupted=yes' INT
}

# quoted ARG...: the arguments as a shell would take them back, each after a
# space.
quoted() {
  for arg in "$@"; do
    case $arg in
      '' | *[!A-Za-z0-9_./:=+-]*) printf " '%s'" "$(printf '%s' "$arg" | sed "s/'/'\\\\''/g")" ;;
      *) printf ' %s' "$arg" ;;
    esac
  done
}

# start_log: the log starts empty; the previous one becomes "$log.1".
start_log() {
  mkdir -p "$(dirname "$log")"
  if [ -s "$log" ]; then mv -f "$log" "$log.1"; fi
  : >"$log"
  echo "$name: diagnostics go to $log (the previous run's in $log.1)"
}

# log_end: the end of the log, from a build's first failure when there is
# one.
log_end() {
  failed_at=$(grep -n -m 1 '^FAILED: ' "$log" | cut -d: -f1 || true)
  if [ -n "$failed_at" ]; then
    echo "$name: that failed; $log from the first failure:" >&2
    tail -n "+$failed_at" "$log" | head -n 60 >&2
  else
    echo "$name: that failed; the end of $log:" >&2
    tail -n 25 "$log" >&2
  fi
}

# stop_if_interrupted TEXT: after Ctrl-C, says "NAME: TEXT" and ends the
# command as the interrupt would have.
stop_if_interrupted() {
  if [ "$interrupted" = yes ]; then
    echo "$name: $1" >&2
    exit 130
  fi
}

# step TEXT COMMAND...: runs the command into the log; on failure shows the
# log's end and stops, after Ctrl-C says what it stopped.
step() {
  text=$1
  shift
  echo "$name: $text"
  status=0
  "$@" >>"$log" 2>&1 || status=$?
  stop_if_interrupted "stopped (Ctrl-C) while $text"
  if [ "$status" -ne 0 ]; then
    log_end
    exit 1
  fi
}

# configure: CMake configures the build folder, once: from then on the build
# runs CMake again itself when a CMakeLists.txt changed or a folder it globs
# gained or lost a file, so configuring again at every launch (twelve seconds
# on a busy machine) bought nothing.
configure() {
  if [ -f build/CMakeCache.txt ] && [ -f build/build.ninja ]; then
    echo "$name: the build folder is configured; the build runs CMake again when it must" >>"$log"
    return
  fi
  step "configuring the build" cmake -S . -B build -G Ninja
}

# progress WHAT DONE ALL: "WHAT DONE of ALL" on the terminal, in place there,
# else once every tenth of the way; `shown` holds the tenth last shown (-1:
# none yet, 0 on a terminal).
progress() {
  if [ -t 1 ]; then
    printf '\r%s: %s %s of %s' "$name" "$1" "$2" "$3"
    shown=0
  elif [ $(($2 * 10 / $3)) -ne "$shown" ]; then
    shown=$(($2 * 10 / $3))
    echo "$name: $1 $2 of $3"
  fi
}

# end_progress: ends the line progress wrote in place on a terminal.
end_progress() {
  if [ "$shown" -ne -1 ] && [ -t 1 ]; then echo; fi
}

# piped FILTER COMMAND...: the command's output, both streams, goes through
# the filter (a shell function); the command's status is kept in `status`.
# Ctrl-C ends the command its own way: the two sides of the pipe are
# subshells that would end with it at once, so one catches it, to wait for
# the command and keep its status, and the other ignores it (a caught signal
# would end its read), to log the command's last lines and end its line on
# the terminal.
piped() {
  filter=$1
  shift
  status_file=$(mktemp)
  {
    trap : INT
    status=0
    "$@" 2>&1 || status=$?
    echo "$status" >"$status_file"
  } | {
    trap '' INT
    "$filter"
  }
  status=$(cat "$status_file")
  rm -f "$status_file"
  if [ -z "$status" ]; then status=1; fi
}

# build_lines: logs every line of a build; its "[n/N]" lines count, and
# Ninja's "no work to do" is "already built" (not a build stopped before its
# first step).
build_lines() {
  shown=-1
  built=no
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    case $line in
      \[[0-9]*/[0-9]*\]*) ;;
      'ninja: no work to do.')
        built=yes
        continue
        ;;
      *) continue ;;
    esac
    counts=${line#\[}
    counts=${counts%%]*}
    case $counts in
      0/* | */0 | *[!0-9/]* | /* | */) continue ;;
    esac
    progress step "${counts%/*}" "${counts#*/}"
  done
  if [ "$shown" -eq -1 ] && [ "$built" = yes ]; then
    echo "$name: already built"
  fi
  end_progress
}

# counted_step TEXT COMMAND...: as step, for a build, with its step count.
counted_step() {
  echo "$name: $1"
  shift
  piped build_lines "$@"
  stop_if_interrupted "build interrupted (Ctrl-C); the next build goes on from where it stopped"
  if [ "$status" -ne 0 ]; then
    log_end
    exit 1
  fi
}

# test_lines: logs every line of a ctest run; its "n/N Test" lines count,
# and a test that fails shows at once with its output (the lines up to the
# next test's start or result), as does the summary at the end (without the
# time each label took).
test_lines() {
  shown=-1
  telling=no
  summary=no
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    case $summary/$line in
      no/*'% tests passed'*)
        end_progress
        shown=-1
        summary=yes
        ;;
      yes/'Label Time Summary:'*) summary=labels ;;
      labels/) summary=yes ;;
    esac
    case $summary in
      yes) printf '%s\n' "$line" ;;
    esac
    if [ "$summary" != no ]; then continue; fi
    case $line in
      *[0-9]/[0-9]*' Test '*'#'*) ;;
      *'Start '*[0-9]': '*)
        telling=no
        continue
        ;;
      *)
        if [ "$telling" = yes ]; then printf '%s\n' "$line"; fi
        continue
        ;;
    esac
    telling=no
    case $line in
      *'***Skipped'* | *'***Not Run (Disabled)'*) ;;
      *'***'*)
        end_progress
        shown=-1
        printf '%s: failed: %s\n' "$name" "$(printf '%s' "$line" |
          sed 's|^ *[0-9]*/[0-9]* Test *#[0-9]*: ||; s| *\.*\*\*\*|: |; s|  *| |g')"
        telling=yes
        ;;
    esac
    counts=$(printf '%s' "$line" | sed -n 's|^ *\([0-9][0-9]*\)/\([0-9][0-9]*\) Test .*|\1/\2|p')
    if [ -n "$counts" ] && [ "$telling" = no ]; then progress test "${counts%/*}" "${counts#*/}"; fi
  done
  end_progress
}

# test_step TEXT COMMAND...: runs a ctest command with test_lines; a failed
# run stops the script once its summary is shown.
test_step() {
  echo "$name: $1"
  shift
  piped test_lines "$@"
  stop_if_interrupted "tests interrupted (Ctrl-C); what ran is in $log"
  if [ "$status" -ne 0 ]; then
    if grep -q '% tests passed' "$log"; then
      echo "$name: not every test passed; what failed is above, and in $log" >&2
    else
      log_end
    fi
    exit 1
  fi
}
