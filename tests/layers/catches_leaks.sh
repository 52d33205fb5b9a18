#!/bin/sh
# The layer check against a small tree with one leak of each kind and files
# whose includes are all allowed: it must fail, name every leak with the
# chain of includes that reaches it, and leave the allowed files alone. The
# window's folder order is checked only when asked for.
set -u
here="$(dirname "$0")"
check="$here/../../scripts/check-layers"

# expect_leaks OUTPUT STATUS: fails unless the check failed and named every
# leak of the tree and nothing allowed.
expect_leaks() {
  if [ "$2" -ne 1 ]; then
    echo "expected status 1, got $2"
    exit 1
  fi
  for leak in wire/websocket/leak_bgs.hpp app/desktop/leak_native.hpp app/platform/leak_session.hpp chat/leak_qt.hpp \
    app/desktop/fine_looking.hpp; do
    if ! printf '%s\n' "$1" | grep -q "src/$leak:1:"; then
      echo "missed the leak in $leak"
      exit 1
    fi
  done
  # Only a walk through the chat header finds this one, and it says so.
  if ! printf '%s\n' "$1" |
    grep -qF '(app/desktop/fine_looking.hpp > chat/names_below.hpp > native/model/friend_records.hpp)'; then
    echo "did not show the chain to the leak in app/desktop/fine_looking.hpp"
    exit 1
  fi
  # The login ticket's header and its wiping allocator are the window's to
  # reach, and so are the chat server's identities and whisper targets
  # through the chat layer; the chat header on the way to a leak is no leak
  # of its own.
  if printf '%s\n' "$1" | grep -qE '^src/(app/desktop/(fine|keeps_ticket)\.hpp|chat/names_below\.hpp|bgs/)'; then
    echo "reported an allowed include"
    exit 1
  fi
}

out=$(CHECK_DESKTOP_ORDER=no "$check" "$here/leaky" 2>&1)
rc=$?
printf '%s\n' "$out"
expect_leaks "$out" "$rc"
if printf '%s\n' "$out" | grep -q 'leak_upward'; then
  echo "checked the window's folder order while it is switched off"
  exit 1
fi

out=$("$check" "$here/leaky" 2>&1)
rc=$?
printf '%s\n' "$out"
expect_leaks "$out" "$rc"
if ! printf '%s\n' "$out" |
  grep -qF 'src/app/desktop/model/leak_upward.hpp:1: reaches a folder above its own: "app/desktop/shell/window.hpp"'; then
  echo "missed the model's include of the shell"
  exit 1
fi
if printf '%s\n' "$out" | grep -q '^src/app/desktop/shell/'; then
  echo "reported the shell's include of the model"
  exit 1
fi
