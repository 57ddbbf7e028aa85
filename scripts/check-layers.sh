#!/usr/bin/env bash
# Fails when an #include crosses the program's layers the wrong way. Each folder may include its
# own headers and those of the folders listed for it; tests, benchmarks and fuzzers may include
# anything. The simulated instruments reach the VISA layer only through the interface it
# declares for them (visa/sim_bench.h).
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [framework]="framework"
  [instruments]="instruments visa/sim_bench.h"
  [visa]="visa"
  [database]="database"
  [core]="core framework visa"
  [settings]="settings core framework visa"
  [records]="records core framework visa database"
  [scanner]="scanner core framework visa"
  [app]="app core framework visa database settings records scanner"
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
exit $status
