#!/usr/bin/env bash
# Installs what is missing, builds the program (only the program: the tests and benchmarks are left
# to scripts/test.sh and scripts/build.sh) and starts it from the repository root (records go to DB/).
# With no instrument on USB or GPIB it runs against the simulated bench (FERRODESK_SIM=demo) unless
# FERRODESK_SIM is already set.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# The window needs a display: without one Qt aborts, blaming a library that is not missing. Which
# display a session has, DISPLAY (X11) and WAYLAND_DISPLAY say; QT_QPA_PLATFORM set by the user
# names a platform of its own choosing, which Qt then reports on itself.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), and the program needs one." >&2
  echo "run.sh: start it from a terminal of the desktop session, log in with ssh -X (X11 forwarding)," >&2
  echo "run.sh: or set DISPLAY to a display this user may open (e.g. DISPLAY=:0)." >&2
  exit 1
fi

# What the program needs, and GoogleTest, which configuring the project looks for; the tests' other
# packages and their locale are left to scripts/test.sh.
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
