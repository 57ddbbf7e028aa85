#!/usr/bin/env bash
# Configures and builds the program, its tests and benchmarks, or only the targets named.
#   scripts/build.sh [TARGET...]   e.g. scripts/build.sh ferrodesk (the program alone)
#   BUILD_DIR   build folder (default: build)
#   SANITIZE=1  build with AddressSanitizer and UndefinedBehaviorSanitizer
#   JOBS        parallel compile jobs (default: the number of processors this may use)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
sanitize=OFF
if [ "${SANITIZE:-0}" = "1" ]; then sanitize=ON; fi
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${generator[@]}" -DFERRODESK_SANITIZE="$sanitize"
else
  cmake -S "$root" -B "$build" -DFERRODESK_SANITIZE="$sanitize" >/dev/null
fi
targets=()
if [ $# -gt 0 ]; then targets=(--target "$@"); fi
cmake --build "$build" -j "${JOBS:-$(nproc)}" "${targets[@]}"
