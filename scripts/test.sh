#!/usr/bin/env bash
# Installs what is missing, builds and runs every test with ctest.
#   BUILD_DIR   build folder (default: build, or build-asan with SANITIZE=1)
#   SANITIZE=1  build and run under AddressSanitizer and UndefinedBehaviorSanitizer, each test folder
#               compiled as one unit, where a name two of its files share fails the build
#   JOBS        parallel compile jobs and tests (default: the number of processors this may use)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${SANITIZE:-0}" = "1" ]; then
  export BUILD_DIR="${BUILD_DIR:-$root/build-asan}"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
fi
build="${BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "${JOBS:-$(nproc)}" "$@"
