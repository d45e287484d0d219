#!/usr/bin/env bash
# Runs one Windows test program under Wine in the test run's prefix (see wine_prefix.sh).
#   wine_run.sh PATH_FILE PROGRAM [ARGUMENTS...]
set -euo pipefail

path_file="$1"
shift
if [[ ! -f "$path_file" ]]; then
  echo "no Wine prefix for this test run: $path_file is missing" >&2
  exit 1
fi
export WINEPREFIX="$(cat "$path_file")"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
status=0
wine "$@" || status=$?
# The test's own Wine processes end with it, so the next test starts from a quiet prefix.
wineserver -w
exit "$status"
