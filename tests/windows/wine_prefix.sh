#!/usr/bin/env bash
# Creates or removes the Wine prefix of one test run. The prefix lives in a new temporary folder
# whose path is written to (and later read from) the given file, so every Windows test of the run
# shares it and no run sees what an earlier one left.
#   wine_prefix.sh create|remove PATH_FILE
set -euo pipefail

action="$1"
path_file="$2"

case "$action" in
  create)
    prefix="$(mktemp -d "${TMPDIR:-/tmp}/pembrel-wine.XXXXXX")"
    printf '%s\n' "$prefix" >"$path_file"
    # No Mono or Gecko: the tests need neither, and they cannot be downloaded here.
    WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i
    WINEPREFIX="$prefix" wineserver -w
    echo "Wine prefix ready: $prefix"
    ;;
  remove)
    [[ -f "$path_file" ]] || exit 0
    prefix="$(cat "$path_file")"
    if [[ -d "$prefix" && "$prefix" == */pembrel-wine.* ]]; then
      WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
      rm -rf "$prefix"
    fi
    rm -f "$path_file"
    ;;
  *)
    echo "usage: $0 create|remove PATH_FILE" >&2
    exit 2
    ;;
esac
