#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the program needs, and makes
# the decimal-comma locale (de_DE.UTF-8) the tests run number conversions under.
# Safe to run again: it only calls apt-get when a package is missing, and only generates the
# locale when it is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  clang-format-19   # the version scripts/check-format.sh checks with (Debian 12 and 13 have it)
  qt6-base-dev libgl-dev
  libsqlite3-dev mdbtools-dev libxlsxwriter-dev
  libminizip-dev zlib1g-dev   # xlsxwriter.pc requires them on Debian 13, without its -dev depending on them
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation fonts-noto-cjk
  qt6-translations-l10n   # Qt's own texts (standard buttons, colour and file dialogs) in Chinese
  file dpkg-dev   # cpack finds the Debian package's library dependencies with them
  lintian         # the package test checks the .deb with it
  locales
  qemu-system-x86  # the USB test guest: Debian's kernel under QEMU with dummy_hcd and usbtmc
)
# Installed where the release has them. Debian 13 has the narrow face of Liberation Sans (the marker
# pictures are drawn in it) in a package of its own, which fonts-liberation only recommends; Debian 12
# has it in fonts-liberation and no such package.
WHERE_AVAILABLE=(fonts-liberation-sans-narrow)
LOCALE=de_DE.UTF-8

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}
updated=0
update() {
  if [ "$updated" = 0 ]; then
    $SUDO apt-get update -qq
    updated=1
  fi
}

missing=()
for p in "${PACKAGES[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then update; fi
# Whether the release has such a package, apt's package lists tell (fresh ones when anything else
# is missing).
for p in "${WHERE_AVAILABLE[@]}"; do
  if ! installed "$p" && apt-cache show "$p" >/dev/null 2>&1; then missing+=("$p"); fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  update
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
