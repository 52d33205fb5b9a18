#!/bin/sh
# The run and test commands in a scratch checkout whose programs are
# stand-ins (CMake, ctest, the package check, Valtrice and the local
# service), and the package check against a stand-in package database: the
# test command's arguments reach ctest, CMake configures only a build folder
# that is not configured yet, Ctrl-C says what it stopped (while Valtrice is
# open, also the copy --update installed, and during the build) and leaves
# no service behind nor the version that copy relaunched into, --update
# leaves an installation a copy still runs from alone, and the package check
# installs exactly the packages that are not whole.
# shellcheck disable=SC2016 # the stand-ins' scripts expand when they run
set -u
here=$(cd "$(dirname "$0")" && pwd)
scripts=$here/../../scripts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "commands: $1"
  exit 1
}

# Every stand-in keeps what it was asked and when it is up in $STATE.
STATE=$work/state
stand_ins=$work/bin
mkdir -p "$STATE" "$stand_ins"
export STATE

# stand_in NAME BODY: a program on the PATH (or at a path) whose script is
# BODY.
stand_in() {
  case $1 in
    */*) file=$1 ;;
    *) file=$stand_ins/$1 ;;
  esac
  mkdir -p "$(dirname "$file")"
  printf '#!/bin/sh\n%s\n' "$2" >"$file"
  chmod +x "$file"
}

# up NAME: says that the stand-in is up, with its process group, where the
# test waits for it.
up='cut -d" " -f5 "/proc/$$/stat" >"$STATE/$1.tmp" && mv "$STATE/$1.tmp" "$STATE/$1"'
# A stand-in that runs until a termination signal, as the real programs do.
until_signal='sleep 1000 &
sleeper=$!
trap '\''kill "$sleeper" 2>/dev/null; exit 0'\'' INT TERM'

# The stand-ins that stop at Ctrl-C catch it even when they were started
# ignoring it, as the real programs do.
catching='if [ -z "${STAND_IN_SIGNALS:-}" ]; then
  STAND_IN_SIGNALS=restored exec env --default-signal=INT "$0" "$@"
fi'

# CMake: configuring makes the files of a configured folder; a build writes
# a few steps and, when $STATE/build-waits exists, waits for Ctrl-C the way
# Ninja does.
stand_in cmake "$catching"'
echo "$*" >>"$STATE/cmake-calls"
case $1 in
  -S) mkdir -p build && : >build/CMakeCache.txt && : >build/build.ninja ;;
  --build)
    i=1
    while [ "$i" -le 25 ]; do
      echo "[$i/50] Building CXX object part$i.o"
      i=$((i + 1))
    done
    if [ -f "$STATE/build-waits" ]; then
      trap '\''echo "ninja: build stopped: interrupted by user."; kill "$sleeper"; exit 2'\'' INT
      sleep 1000 &
      sleeper=$!
      set -- build
      '"$up"'
      wait "$sleeper"
    fi
    ;;
esac'
stand_in ctest 'printf "%s\n" "$@" >"$STATE/ctest-args"
echo "100% tests passed, 0 tests failed out of 1"'

# A scratch checkout: the commands as they are, the package check, Valtrice
# and the service as stand-ins.
tree=$work/tree
mkdir -p "$tree/scripts/lib"
cp "$scripts/run" "$scripts/test" "$tree/scripts/"
cp "$scripts/lib/steps.sh" "$scripts/lib/programs.sh" "$scripts/lib/installed-valtrice" "$tree/scripts/lib/"
# Which processes run a program, as the run command finds them.
. "$scripts/lib/programs.sh"
stand_in "$tree/scripts/install-deps" 'echo "install-deps: every package is installed"'
stand_in "$tree/build/bin/valtrice" "$catching
$until_signal
echo \"\$0 \${VALTRICE_UPDATE_FEED_URL:-}\" >\"\$STATE/valtrice-started\"
set -- valtrice
$up
wait \"\$sleeper\""
stand_in "$tree/build/bin/valtrice_local_service" "$catching"'
'"$until_signal"'
echo $$ >"$STATE/service-pid"
case "$*" in
  *--offer-update*) printf "VALTRICE_UPDATE_FEED_URL=https://127.0.0.1:1/feed.json\nVALTRICE_UPDATE_PUBLIC_KEY=key\n" ;;
esac >"$2/client.env"
wait "$sleeper"'
PATH=$stand_ins:$PATH
DISPLAY=:stand-in
CMAKE_BUILD_PARALLEL_LEVEL=2
export PATH DISPLAY CMAKE_BUILD_PARALLEL_LEVEL

# The test command: its arguments, none and some with spaces, reach ctest
# after the command's own; the first run configures, the second does not.
for case in "configures|every test|" "is configured|the tests of ctest -R 'a b' -L core|-R|a b|-L|core"; do
  configured=${case%%|*}
  rest=${case#*|}
  chosen=${rest%%|*}
  rm -f "$STATE/cmake-calls" "$STATE/ctest-args"
  if [ "$configured" = configures ]; then
    sh "$tree/scripts/test" >"$work/test.out" 2>&1 || fail "the test command failed: $(cat "$work/test.out")"
  else
    sh "$tree/scripts/test" -R 'a b' -L core >"$work/test.out" 2>&1 ||
      fail "the test command failed: $(cat "$work/test.out")"
  fi
  grep -qxF "test: running $chosen, 2 at a time" "$work/test.out" ||
    fail "the test command did not say what it runs: $(cat "$work/test.out")"
  expected=$(printf '%s\n' --test-dir build --output-on-failure -j 2)
  if [ -n "${rest#*|}" ]; then
    expected=$(printf '%s\n%s' "$expected" "$(printf '%s' "${rest#*|}" | tr '|' '\n')")
  fi
  [ "$(cat "$STATE/ctest-args")" = "$expected" ] || fail "ctest was given: $(cat "$STATE/ctest-args")"
  configure_calls=$(grep -c '^-S' "$STATE/cmake-calls")
  if [ "$configured" = configures ]; then
    [ "$configure_calls" -eq 1 ] || fail "a folder not configured was configured $configure_calls times"
  else
    [ "$configure_calls" -eq 0 ] || fail "a configured folder was configured again"
  fi
done

# wait_for NAME: the stand-in's process group, once it is up.
wait_for() {
  tries=0
  while [ ! -s "$STATE/$1" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 1200 ] || fail "$1 did not come up: $(cat "$work/run.out")"
    sleep 0.1
  done
  cat "$STATE/$1"
}

# interrupt WHERE [ARGUMENT]: runs the run command (with the argument) in a
# process group of its own, started ignoring Ctrl-C as a background command
# is, and presses Ctrl-C (the signal to the whole group) once the stand-in
# WHERE is up; `status` is the command's status.
interrupt() {
  rm -f "$STATE/valtrice" "$STATE/build" "$STATE/service-pid"
  setsid -w sh "$tree/scripts/run" ${2:+"$2"} >"$work/run.out" 2>&1 &
  run=$!
  group=$(wait_for "$1") || exit 1
  kill -INT "-$group"
  status=0
  wait "$run" || status=$?
}

# Ctrl-C while Valtrice is open: Valtrice and the service had the signal
# and stopped; the command says so and ends as an interrupt.
interrupt valtrice
shown=$(cat "$work/run.out")
[ "$status" -eq 130 ] || fail "interrupted with Valtrice open, the run command ended with $status: $shown"
printf '%s\n' "$shown" | grep -qxF "run: stopped (Ctrl-C); the local service it started has stopped" ||
  fail "interrupted with Valtrice open, the run command showed: $shown"
for part in "Valtrice closed" "by hand" "ended with status"; do
  printf '%s\n' "$shown" | grep -qF "$part" && fail "interrupted with Valtrice open, it showed \"$part\": $shown"
done
kill -0 "$(cat "$STATE/service-pid")" 2>/dev/null && fail "the local service runs on after Ctrl-C"

# --update: the build installed per user as the version it is, the service
# asked to offer an update, and Valtrice started from the installation
# with the service's feed; Ctrl-C stops them as before.
echo "CMAKE_PROJECT_VERSION:STATIC=0.1.18" >>"$tree/build/CMakeCache.txt"
stand_in "$tree/build/bin/valtrice_web_login" 'exit 0'
mkdir -p "$tree/build/Resources/images"
interrupt valtrice --update
shown=$(cat "$work/run.out")
[ "$status" -eq 130 ] || fail "interrupted with the installed Valtrice open, the run command ended with $status: $shown"
printf '%s\n' "$shown" | grep -qxF "run: stopped (Ctrl-C); the local service it started has stopped" ||
  fail "interrupted with the installed Valtrice open, the run command showed: $shown"
installed=$tree/build/local-install
[ "$(readlink "$installed/current")" = versions/0.1.18 ] || fail "no current version in $installed"
for file in bin/valtrice bin/valtrice_web_login Resources/images; do
  [ -e "$installed/versions/0.1.18/$file" ] || fail "the installation has no $file"
done
[ "$(cat "$STATE/valtrice-started")" = "build/local-install/current/bin/valtrice https://127.0.0.1:1/feed.json" ] ||
  fail "Valtrice was started as: $(cat "$STATE/valtrice-started")"
kill -0 "$(cat "$STATE/service-pid")" 2>/dev/null && fail "the local service runs on after Ctrl-C"

# A program, not a script, so that its process is found by its file.
real_program() {
  mkdir -p "$(dirname "$1")"
  cp "$(command -v sleep)" "$1"
}

# --update again while a copy still runs from the installation (another
# run command's): the command says so and ends, the installation as it
# was, before anything started.
real_program "$installed/versions/0.1.18/bin/valtrice"
"$installed/versions/0.1.18/bin/valtrice" 1000 &
still_running=$!
rm -f "$STATE/valtrice" "$STATE/service-pid"
setsid -w sh "$tree/scripts/run" --update >"$work/run.out" 2>&1 &
run=$!
tries=0
while kill -0 "$run" 2>/dev/null && [ ! -s "$STATE/valtrice" ] && [ "$tries" -le 1200 ]; do
  tries=$((tries + 1))
  sleep 0.1
done
if [ -s "$STATE/valtrice" ]; then
  kill -INT "-$(cat "$STATE/valtrice")"
  wait "$run"
  kill "$still_running"
  fail "--update installed afresh under a copy still running: $(cat "$work/run.out")"
fi
status=0
wait "$run" || status=$?
kill "$still_running"
shown=$(cat "$work/run.out")
[ "$status" -eq 1 ] || fail "--update beside a running copy ended with $status: $shown"
printf '%s\n' "$shown" | grep -qxF "run: Valtrice is running from build/local-install (process $still_running), which --update installs afresh: close it first" ||
  fail "--update beside a running copy showed: $shown"
cmp -s "$(command -v sleep)" "$installed/versions/0.1.18/bin/valtrice" || fail "the running copy's program was replaced"
[ ! -e "$STATE/service-pid" ] || fail "the local service started beside a running copy"

# An installed copy that relaunches as RELAUNCH does: it starts the new
# version (in a session of its own, which Ctrl-C does not reach) and ends
# once that version runs. $STATE/relaunches says when: "at-signal" (still
# installing as Ctrl-C comes, it starts the new version after the run
# command's own copies had the signal), or "as-second" (the first copy
# downloads until a second copy starts, and is closed; the second then
# installs the update).
stand_in "$tree/build/bin/valtrice" "$catching
root=\${0%/current/bin/valtrice}
relaunch() {
  trap '' INT TERM
  kill \"\$sleeper\" 2>/dev/null
  sleep 0.5
  mkdir -p \"\$root/versions/0.1.19/bin\"
  cp \"\$(command -v sleep)\" \"\$root/versions/0.1.19/bin/valtrice\"
  ln -s versions/0.1.19 \"\$root/current.new\"
  mv -T \"\$root/current.new\" \"\$root/current\"
  env --default-signal setsid \"\$root/versions/0.1.19/bin/valtrice\" 1000 </dev/null >/dev/null 2>&1 &
  started=\$!
  tries=0
  while [ \"\$(readlink /proc/\$started/exe)\" != \"\$(readlink -f \"\$root/current/bin/valtrice\")\" ] && [ \"\$tries\" -le 1200 ]; do
    tries=\$((tries + 1))
    sleep 0.05
  done
  : >\"\$STATE/relaunched\"
  exit 0
}
if [ \"\$(cat \"\$STATE/relaunches\")\" = as-second ]; then
  if [ ! -e \"\$STATE/first-copy\" ]; then
    : >\"\$STATE/first-copy\"
    mkdir \"\$root/staging\"
    while [ ! -e \"\$STATE/second-copy\" ]; do sleep 0.05; done
    rmdir \"\$root/staging\"
    : >\"\$STATE/first-closed\"
    exit 0
  fi
  : >\"\$STATE/second-copy\"
  while [ ! -e \"\$STATE/first-closed\" ]; do sleep 0.05; done
  relaunch
fi
trap relaunch INT TERM
sleep 1000 &
sleeper=\$!
set -- valtrice
$up
wait \"\$sleeper\""
# relaunched_left WHAT: fails when the relaunched version still runs.
relaunched_left() {
  tries=0
  while [ ! -e "$STATE/relaunched" ] && [ "$tries" -le 1200 ]; do
    tries=$((tries + 1))
    sleep 0.1
  done
  left=$(running_from "$installed/versions/0.1.19")
  if [ -n "$left" ]; then
    # shellcheck disable=SC2086 # the process ids are words
    kill $left
    fail "the relaunched version runs on after $1"
  fi
}

# Ctrl-C just as the installed copy relaunches: the new version is stopped
# too.
echo at-signal >"$STATE/relaunches"
rm -f "$STATE/relaunched"
interrupt valtrice --update
shown=$(cat "$work/run.out")
[ "$status" -eq 130 ] || fail "interrupted as it relaunched, the run command ended with $status: $shown"
relaunched_left "Ctrl-C"

# The second copy installs the update: the run command goes on while the
# version it relaunched into runs, and Ctrl-C stops it.
echo as-second >"$STATE/relaunches"
rm -f "$STATE/relaunched" "$STATE/first-copy" "$STATE/second-copy" "$STATE/first-closed" "$STATE/service-pid"
setsid -w sh "$tree/scripts/run" --update >"$work/run.out" 2>&1 &
run=$!
tries=0
until grep -q "^run: Valtrice relaunched into version 0.1.19" "$work/run.out" || ! kill -0 "$run" 2>/dev/null; do
  tries=$((tries + 1))
  [ "$tries" -le 1200 ] || break
  sleep 0.1
done
kill -0 "$run" 2>/dev/null || relaunched_left "the run command ended: $(cat "$work/run.out")"
kill -INT "-$(cut -d" " -f5 "/proc/$run/stat")"
status=0
wait "$run" || status=$?
[ "$status" -eq 130 ] || fail "interrupted with the second copy's new version open, the run command ended with $status"
relaunched_left "Ctrl-C"
kill -0 "$(cat "$STATE/service-pid")" 2>/dev/null && fail "the local service runs on after Ctrl-C"

# Ctrl-C during the build: the build stops, the command says so, and
# neither the compiler's lines nor a failure are shown; the build's last
# words are in the log, and no service was started.
: >"$STATE/build-waits"
interrupt build
shown=$(cat "$work/run.out")
[ "$status" -eq 130 ] || fail "interrupted in the build, the run command ended with $status: $shown"
printf '%s\n' "$shown" |
  grep -qxF "run: build interrupted (Ctrl-C); the next build goes on from where it stopped" ||
  fail "interrupted in the build, the run command showed: $shown"
for part in "failed" "Building CXX" "ninja:"; do
  printf '%s\n' "$shown" | grep -qF "$part" && fail "interrupted in the build, it showed \"$part\": $shown"
done
grep -qxF "ninja: build stopped: interrupted by user." "$tree/build/run.log" ||
  fail "the build's last line is not in the log: $(cat "$tree/build/run.log")"
[ ! -e "$STATE/service-pid" ] || fail "the local service started after the build was interrupted"
rm -f "$STATE/build-waits"

# The package check: one query of a stand-in database, and apt-get asked
# for exactly the packages that are not whole, in the list's order, or not
# at all. The database knows every package as installed ("ii ") but those
# a case names with their status ("-" for a package it does not know).
stand_in dpkg-query 'status=0
for arg in "$@"; do
  case $arg in -*) continue ;; esac
  state=$(sed -n "s/^$arg //p" "$STATE/database")
  case $state in
    -) echo "dpkg-query: no packages found matching $arg" >&2; status=1 ;;
    "") echo "ii  $arg" ;;
    *) echo "$state $arg" ;;
  esac
done
echo query >>"$STATE/queries"
exit $status'
stand_in apt-get 'echo "$*" >>"$STATE/apt-get"'
stand_in sudo '"$@"'
for case in "|" "cmake rc |ccache -|libssl-dev iU |xvfb hi |openbox iiR|cmake ccache libssl-dev openbox"; do
  printf '%s' "${case%|*}" | tr '|' '\n' >"$STATE/database"
  rm -f "$STATE/apt-get" "$STATE/queries"
  sh "$scripts/install-deps" >"$work/deps.out" 2>&1 || fail "the package check failed: $(cat "$work/deps.out")"
  [ "$(wc -l <"$STATE/queries")" -eq 1 ] || fail "the package check queried $(wc -l <"$STATE/queries") times"
  missing=${case##*|}
  if [ -z "$missing" ]; then
    [ ! -e "$STATE/apt-get" ] || fail "apt-get ran with every package installed: $(cat "$STATE/apt-get")"
    grep -qxF "install-deps: every package is installed" "$work/deps.out" ||
      fail "the package check showed: $(cat "$work/deps.out")"
  else
    [ "$(tail -n 1 "$STATE/apt-get")" = "install -y --no-install-recommends $missing" ] ||
      fail "with \"${case%|*}\" apt-get was asked: $(cat "$STATE/apt-get")"
  fi
done
echo "commands: all as expected"
