#!/usr/bin/env bash
# Installs what is missing, builds the program and makes its Debian package
# build/ferrodesk_<version>_amd64.deb (BUILD_DIR sets the build folder).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "${BUILD_DIR:-$root/build}"
cpack -G DEB
