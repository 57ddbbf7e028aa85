#!/usr/bin/env bash
# Fails when an #include or a link crosses the program's layers the wrong way. Each folder may
# include its own headers and those of the folders listed for it; tests, benchmarks and fuzzers
# may include anything. The simulated instruments reach the VISA layer only through the interface
# of its backends (visa/backend.h), which needs no link. Each folder's CMakeLists.txt may link its
# own target, the targets (ferro_<folder>) of the folders it may include whole and the outside
# libraries listed for it, and nothing else: the VISA layer links no simulated instrument, only
# libdl.
set -euo pipefail
set -f # the tables hold patterns: no file names are expanded
cd "$(dirname "$0")/.."

declare -A allowed=(
  [framework]="framework"
  [instruments]="instruments visa/backend.h"
  [usbgadget]="usbgadget instruments"
  [visa]="visa"
  [database]="database"
  [core]="core framework visa"
  [settings]="settings core framework visa"
  [records]="records core framework visa database"
  [scanner]="scanner core framework visa"
  [app]="app core framework visa database settings records scanner instruments"
)

# What each layer links from outside the program, beside its own targets and those (ferro_<folder>)
# of the folders it may include whole.
declare -A outside=(
  [framework]="Qt6::*"
  [visa]='${CMAKE_DL_LIBS}'
  [database]="PkgConfig::SQLITE3 PkgConfig::LIBMDB"
  [scanner]="PkgConfig::XLSXWRITER"
)

status=0
while IFS= read -r file; do
  layer=${file%%/*}
  [ -n "${allowed[$layer]+x}" ] || continue
  while IFS= read -r line; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$line")
    [[ "$target" == */* ]] || continue
    ok=0
    for a in ${allowed[$layer]}; do
      if [[ "$target" == "$a" || "$target" == "$a"/* ]]; then ok=1; break; fi
    done
    if [ "$ok" = 0 ]; then
      echo "$file: includes \"$target\", which the $layer layer may not use"
      status=1
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(git ls-files '*.h' '*.cpp')

# Every target_link_libraries call of a folder's CMakeLists.txt: its first word is the target
# being linked, the keywords PUBLIC, PRIVATE and INTERFACE pass, every other word is a link.
for layer in "${!allowed[@]}"; do
  cmake="$layer/CMakeLists.txt"
  [ -f "$cmake" ] || continue
  while IFS= read -r call; do
    read -r -a words <<<"$(sed -E 's/^target_link_libraries[[:space:]]*\(//; s/\)$//' <<<"$call")"
    for link in "${words[@]:1}"; do
      case "$link" in PUBLIC | PRIVATE | INTERFACE) continue ;; esac
      ok=0
      for a in ${allowed[$layer]}; do
        if [[ "$a" != */* && "$link" == "ferro_$a" ]]; then ok=1; break; fi
      done
      for a in ${outside[$layer]:-}; do
        # shellcheck disable=SC2053 # the table's entries are patterns
        if [[ "$link" == $a ]]; then ok=1; break; fi
      done
      if [ "$ok" = 0 ]; then
        echo "$cmake: links $link, which the $layer layer may not use"
        status=1
      fi
    done
  done < <(sed 's/#.*//' "$cmake" | tr '\n' ' ' | grep -oE 'target_link_libraries[[:space:]]*\([^)]*\)' || true)
done
exit $status
