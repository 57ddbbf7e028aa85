#!/usr/bin/env bash
# Installs what is missing, builds the program (only the program: the tests and benchmarks are left
# to scripts/test.sh and scripts/build.sh) and starts it from the repository root (records go to DB/).
# With no instrument on USB or GPIB it runs against the simulated bench (FERRODESK_SIM=demo) unless
# FERRODESK_SIM is already set.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# The window needs a display: without one Qt aborts, blaming a library that is not missing. Qt
# takes the platforms QT_QPA_PLATFORM names (a list apart by ';', each with options after a ':'),
# the first that starts, and X11 (xcb) when it is unset. xcb needs DISPLAY and wayland (any of its
# variants) WAYLAND_DISPLAY; when unset, either will do. A platform of another kind (offscreen,
# minimal, vnc, eglfs, linuxfb, ...) needs neither, and is left to Qt.
display_for() { # platform name -> whether this session has what it needs
  case "$1" in
    xcb) [ -n "${DISPLAY:-}" ] ;;
    wayland*) [ -n "${WAYLAND_DISPLAY:-}" ] ;;
    *) true ;;
  esac
}
platforms="${QT_QPA_PLATFORM:-}"
display=0
if [ -z "$platforms" ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then display=1; fi
else
  IFS=';' read -r -a names <<<"$platforms"
  for name in "${names[@]}"; do
    name="${name%%:*}"
    if [ -n "$name" ] && display_for "$name"; then display=1; fi
  done
fi
if [ "$display" = 0 ]; then
  if [ -z "$platforms" ]; then
    echo "run.sh: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), and the program needs one." >&2
  else
    echo "run.sh: QT_QPA_PLATFORM=$platforms needs a display, and none is set (DISPLAY for xcb, WAYLAND_DISPLAY for wayland)." >&2
  fi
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
