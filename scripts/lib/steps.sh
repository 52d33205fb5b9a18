# What scripts/run and scripts/test show on the terminal, and the log that
# keeps the rest. Sourced, not run: set `name` (the word every line starts
# with) and `log` (the log file) first.
#
# The terminal shows a line for each step, a build's or a test run's count
# as it goes ("step n of N", in place on a terminal, every tenth of the way
# otherwise), and what went wrong; everything else goes to the log. The log
# of the run before is kept beside it as "$log.1".
: "${name:?set name before sourcing steps.sh}" "${log:?set log before sourcing steps.sh}"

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

# step TEXT COMMAND...: runs the command into the log; on failure shows the
# log's end and stops.
step() {
  text=$1
  shift
  echo "$name: $text"
  if ! "$@" >>"$log" 2>&1; then
    log_end
    exit 1
  fi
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
piped() {
  filter=$1
  shift
  status_file=$(mktemp)
  {
    status=0
    "$@" 2>&1 || status=$?
    echo "$status" >"$status_file"
  } | "$filter"
  status=$(cat "$status_file")
  rm -f "$status_file"
}

# build_lines: logs every line of a build; its "[n/N]" lines count.
build_lines() {
  shown=-1
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    case $line in
      \[[0-9]*/[0-9]*\]*) ;;
      *) continue ;;
    esac
    counts=${line#\[}
    counts=${counts%%]*}
    case $counts in
      0/* | */0 | *[!0-9/]* | /* | */) continue ;;
    esac
    progress step "${counts%/*}" "${counts#*/}"
  done
  if [ "$shown" -eq -1 ]; then
    echo "$name: already built"
  fi
  end_progress
}

# counted_step TEXT COMMAND...: as step, for a build, with its step count.
counted_step() {
  echo "$name: $1"
  shift
  piped build_lines "$@"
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
  if [ "$status" -ne 0 ]; then
    if grep -q '% tests passed' "$log"; then
      echo "$name: not every test passed; what failed is above, and in $log" >&2
    else
      log_end
    fi
    exit 1
  fi
}
