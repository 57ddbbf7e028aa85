#!/usr/bin/env bash
# Installs what is missing, builds the program (only the program: the tests and benchmarks are left
# to scripts/test.sh and scripts/build.sh) and starts it from the repository root (records go to DB/).
# With no instrument on USB or GPIB it runs against the simulated bench (FERRODESK_SIM=demo) unless
# FERRODESK_SIM is already set.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Only what the program needs: the tests' own packages and locale are left to scripts/test.sh.
"$root/scripts/install-deps.sh" program
# The program finds its language file in the build folder's share/ferrodesk, which configuring puts
# there; it needs no other target.
"$root/scripts/build.sh" ferrodesk
build="${BUILD_DIR:-$root/build}"

if [ -z "${FERRODESK_SIM:-}" ]; then
  have_hw=0
  ls /dev/usbtmc* >/dev/null 2>&1 && have_hw=1
  ls /dev/gpib* >/dev/null 2>&1 && have_hw=1
  if [ "$have_hw" = 0 ]; then
    echo "No instrument found on USB or GPIB: starting with the simulated bench (FERRODESK_SIM=demo)."
    export FERRODESK_SIM=demo
  fi
fi

cd "$root"
exec "$build/app/ferrodesk" "$@"
