#!/bin/sh
# The steps of the run and test commands (scripts/lib/steps.sh) on canned
# output, as a pipe shows it: a build's count every tenth of the way, a
# failing test at once with its output, ctest's summary without the time of
# each label, every line in the log, the command's status kept, and the log
# of the run before kept beside the new one.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name="test"
log=$work/test.log
# shellcheck source=../../scripts/lib/steps.sh
. "$here/../../scripts/lib/steps.sh"

fail() {
  echo "steps: $1"
  exit 1
}

echo "the run before" >"$log"
start_log >/dev/null
[ "$(cat "$log.1")" = "the run before" ] || fail "the log of the run before was not kept"
[ ! -s "$log" ] || fail "the new log did not start empty"

build() {
  echo "[0/2] Re-checking globbed directories..."
  i=1
  while [ "$i" -le 20 ]; do
    echo "[$i/20] Building object $i"
    i=$((i + 1))
  done
  echo "../src/a.cpp:3:7: warning: unused variable"
}
piped build_lines build >"$work/build.out"
[ "$status" -eq 0 ] || fail "a build that passed has status $status"
expected="test: step 1 of 20
test: step 2 of 20
test: step 4 of 20
test: step 6 of 20
test: step 8 of 20
test: step 10 of 20
test: step 12 of 20
test: step 14 of 20
test: step 16 of 20
test: step 18 of 20
test: step 20 of 20"
[ "$(cat "$work/build.out")" = "$expected" ] || fail "the build showed: $(cat "$work/build.out")"
grep -q ': warning: unused variable' "$log" || fail "the compiler's line is not in the log"

# Nothing to build is "already built"; a build stopped before its first step
# (interrupted, or CMake failing) is not.
for case in "no work to do.|test: already built" "build stopped: interrupted by user.|"; do
  stopped() {
    echo "[0/2] Re-checking globbed directories..."
    echo "ninja: ${case%%|*}"
  }
  piped build_lines stopped >"$work/build.out"
  [ "$(cat "$work/build.out")" = "${case#*|}" ] || fail "after \"${case%%|*}\" the build showed: $(cat "$work/build.out")"
done

ctest_run() {
  cat <<'OUT'
Test project /tmp/build
      Start  1: A.One
 1/3 Test  #1: A.One ..............   Passed    0.01 sec
      Start  2: A.Two
 2/3 Test  #2: A.Two ..............***Failed    0.02 sec
[ RUN      ] A.Two
what went wrong
      Start  3: A.Three
 3/3 Test  #3: A.Three ............***Skipped   0.00 sec

67% tests passed, 1 tests failed out of 3

Label Time Summary:
core    =   0.03 sec*proc (3 tests)

Total Test time (real) =   0.05 sec

The following tests FAILED:
	  2 - A.Two (Failed)
OUT
  return 8
}
piped test_lines ctest_run >"$work/tests.out"
[ "$status" -eq 8 ] || fail "the test run's status 8 became $status"
shown=$(cat "$work/tests.out")
for line in "test: test 1 of 3" "test: failed: A.Two: Failed 0.02 sec" "[ RUN      ] A.Two" "what went wrong" \
  "test: test 3 of 3" "67% tests passed, 1 tests failed out of 3" "Total Test time (real) =   0.05 sec" \
  "The following tests FAILED:"; do
  printf '%s\n' "$shown" | grep -qxF "$line" || fail "the test run did not show \"$line\"; it showed: $shown"
done
for part in "Start " "A.One" "Skipped" "Label Time" "core    ="; do
  printf '%s\n' "$shown" | grep -qF "$part" && fail "the test run showed \"$part\"; it showed: $shown"
done
[ "$(wc -l <"$log")" -eq $((26 + $(ctest_run | wc -l))) ] || fail "the log lacks lines: $(cat "$log")"
echo "steps: all shown as expected"
