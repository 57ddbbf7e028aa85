#!/usr/bin/env bash
# Fails when an #include or a link crosses the program's layers the wrong way. Each folder may
# include its own headers and those of the folders listed for it; tests, benchmarks and fuzzers
# may include anything. The simulated instruments reach the VISA layer only through the interface
# of its backends (visa/backend.h). Each folder's CMakeLists.txt may link its own targets, the
# targets (ferro_<folder>) of the folders listed for it and the outside libraries listed for it,
# and nothing else: the VISA layer links no simulated instrument, only libdl.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [framework]="framework"
  [instruments]="instruments visa/backend.h"
  [visa]="visa"
  [database]="database"
  [core]="core framework visa"
  [settings]="settings core framework visa"
  [records]="records core framework visa database"
  [scanner]="scanner core framework visa"
  [app]="app core framework visa database settings records scanner instruments"
)

declare -A linked=(
  [framework]="Qt6::*"
  [instruments]=""
  [visa]='${CMAKE_DL_LIBS}'
  [database]="PkgConfig::SQLITE3 PkgConfig::LIBMDB"
  [core]="ferro_framework ferro_visa"
  [settings]="ferro_core ferro_framework ferro_visa"
  [records]="ferro_core ferro_framework ferro_visa ferro_database"
  [scanner]="ferro_core ferro_framework ferro_visa PkgConfig::XLSXWRITER"
  [app]="ferro_core ferro_framework ferro_visa ferro_database ferro_settings ferro_records ferro_scanner
         ferro_instruments"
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
for layer in "${!linked[@]}"; do
  cmake="$layer/CMakeLists.txt"
  [ -f "$cmake" ] || continue
  while IFS= read -r call; do
    read -r -a words <<<"$(sed -E 's/^target_link_libraries[[:space:]]*\(//; s/\)$//' <<<"$call")"
    for link in "${words[@]:1}"; do
      case "$link" in PUBLIC | PRIVATE | INTERFACE) continue ;; esac
      ok=0
      [[ "$link" == "ferro_$layer" ]] && ok=1
      for a in ${linked[$layer]}; do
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
