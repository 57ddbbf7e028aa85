#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the program needs, and makes
# the decimal-comma locale (de_DE.UTF-8) the tests run number conversions under.
# Safe to run again: it only calls apt-get when a package is missing, and only generates the
# locale when it is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev libgl-dev
  libsqlite3-dev mdbtools-dev libxlsxwriter-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation fonts-noto-cjk
  qt6-translations-l10n   # Qt's own texts (standard buttons, colour and file dialogs) in Chinese
  file dpkg-dev   # cpack finds the Debian package's library dependencies with them
  lintian         # the package test checks the .deb with it
  locales
  qemu-system-x86  # the USB test guest: Debian's kernel under QEMU with dummy_hcd and usbtmc
)
LOCALE=de_DE.UTF-8

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The USB test guest fetches the kernel package that linux-image-amd64 depends on, and busybox-static,
# with apt-get download: both need the package lists, which a fresh machine may not have yet.
kernel_depends="$(apt-cache depends linux-image-amd64 2>/dev/null || true)"
busybox_policy="$(apt-cache policy busybox-static 2>/dev/null || true)"
if ! grep -q "Depends: linux-image-" <<<"$kernel_depends" || ! grep -q "Candidate: [0-9]" <<<"$busybox_policy"; then
  echo "Updating the package lists"
  $SUDO apt-get update -qq
fi

# `locale -a` lists de_DE.UTF-8 as de_DE.utf8.
has_locale() {
  locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'
}

if ! has_locale; then
  echo "Generating the $LOCALE locale"
  # Listed in /etc/locale.gen, so that a later locale-gen (the locales package runs one when it
  # is upgraded) keeps it.
  if grep -qE "^[# ]*$LOCALE UTF-8" /etc/locale.gen 2>/dev/null; then
    $SUDO sed -i -E "s/^[# ]*$LOCALE UTF-8.*/$LOCALE UTF-8/" /etc/locale.gen
  else
    echo "$LOCALE UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen
  if ! has_locale; then
    echo "install-deps: could not generate the $LOCALE locale" >&2
    exit 1
  fi
fi
