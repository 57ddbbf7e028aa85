#!/usr/bin/env bash
# Installs what is missing, builds the program and makes its Debian package
# build/ferrodesk_<version>_amd64.deb (BUILD_DIR sets the build folder).
# The package holds the program, its launcher, the language file, the manual pages, the desktop
# entry, the icon, the udev rule and the Debian files: the program is the only one of them that is
# built, the others are copied or made when the build is configured, so only the program is built.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" package
"$root/scripts/build.sh" ferrodesk
cd "${BUILD_DIR:-$root/build}"
cpack -G DEB
