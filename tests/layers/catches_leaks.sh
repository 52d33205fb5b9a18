#!/bin/sh
# The layer check against a small tree with one leak of each kind and one
# file whose includes are all allowed: it must fail, name every leak and
# leave the allowed file alone.
set -u
here="$(dirname "$0")"
out=$("$here/../../scripts/check-layers" "$here/leaky" 2>&1)
rc=$?
printf '%s\n' "$out"
if [ "$rc" -ne 1 ]; then
  echo "expected status 1, got $rc"
  exit 1
fi
for leak in wire/websocket/leak_bgs.hpp app/desktop/leak_native.hpp app/platform/leak_session.hpp chat/leak_qt.hpp; do
  if ! printf '%s\n' "$out" | grep -q "src/$leak:1:"; then
    echo "missed the leak in $leak"
    exit 1
  fi
done
if printf '%s\n' "$out" | grep -q 'fine.hpp'; then
  echo "reported an allowed include"
  exit 1
fi
