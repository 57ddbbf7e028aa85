#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the program need, and makes the
# decimal-comma locale (de_DE.UTF-8) the tests run number conversions under.
#   scripts/install-deps.sh [WHAT]
#     program   what building the program and running it need (scripts/run.sh), and GoogleTest
#               and GoogleMock, which configuring the project looks for
#     package   that, and what making its Debian package needs (scripts/package.sh)
#     all       (the default) everything: that, and what the tests, the benchmarks and the format
#               check need, the locale, and the package lists the USB test guest reads
# What needs root it runs as it is when run as root (`su -c scripts/install-deps.sh`), else through
# sudo; a user without sudo is told to run it as root, and it stops with status 1.
# Safe to run again: it only calls apt-get when a package is missing, and only generates the
# locale when it is missing.
set -euo pipefail

what="${1:-all}"
case "$#:$what" in
  [01]:program | [01]:package | [01]:all) ;;
  *)
    echo "usage: scripts/install-deps.sh [program|package|all]" >&2
    exit 2
    ;;
esac

# Root's tools (locale-gen) are in the sbin folders, which a user's PATH does not name, and `su -c`
# keeps the user's PATH: the ones it lacks are added at its end.
for dir in /usr/local/sbin /usr/sbin /sbin; do
  case ":$PATH:" in
    *":$dir:"*) ;;
    *) PATH="$PATH:$dir" ;;
  esac
done
export PATH

# Building the program and running it. Configuring the project finds GoogleTest even when only
# the program is built.
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libsqlite3-dev mdbtools-dev libxlsxwriter-dev
  libminizip-dev zlib1g-dev   # xlsxwriter.pc requires them on Debian 13, without its -dev depending on them
  libgtest-dev libgmock-dev
  fonts-liberation fonts-noto-cjk
  qt6-translations-l10n   # Qt's own texts (standard buttons, colour and file dialogs) in Chinese
)
if [ "$what" != program ]; then
  PACKAGES+=(
    file dpkg-dev   # cpack finds the Debian package's library dependencies with them
  )
fi
if [ "$what" = all ]; then
  PACKAGES+=(
    clang-format-19   # the version scripts/check-format.sh checks with (Debian 12 and 13 have it)
    git               # scripts/check-layers.sh lists the tree's files with it, and its test too
    libbenchmark-dev
    lintian           # the package test checks the .deb with it
    locales
    qemu-system-x86   # the USB test guest: Debian's kernel under QEMU with dummy_hcd and usbtmc
  )
fi
# Installed where the release has them. Debian 13 has the narrow face of Liberation Sans (the marker
# pictures are drawn in it) in a package of its own, which fonts-liberation only recommends; Debian 12
# has it in fonts-liberation and no such package.
WHERE_AVAILABLE=(fonts-liberation-sans-narrow)
LOCALE=de_DE.UTF-8

# Runs a command as root: as it is when this is root, else through sudo. A user who is not root and
# has no sudo (a Debian installed with a root password has none) is told first that root is needed
# and how to run this script as root, then what it would have done ($why), and the script stops
# with status 1.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "install-deps: needs root, and this user is not root and has no sudo." >&2
    echo "install-deps: run $self as root (e.g. su -c $self), then this command again." >&2
    echo "install-deps: as root it would be $why." >&2
    exit 1
  fi
}
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
why=""

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}
updated=0
update() {
  if [ "$updated" = 0 ]; then
    as_root apt-get update -qq
    updated=1
  fi
}

missing=()
for p in "${PACKAGES[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  why="installing ${missing[*]}"
  update
fi
# Whether the release has such a package, apt's package lists tell (fresh ones when anything else
# is missing).
for p in "${WHERE_AVAILABLE[@]}"; do
  if ! installed "$p" && apt-cache show "$p" >/dev/null 2>&1; then missing+=("$p"); fi
done

if [ ${#missing[@]} -gt 0 ]; then
  why="installing ${missing[*]}"
  update
  echo "Installing: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# What follows only the tests need.
if [ "$what" != all ]; then exit 0; fi

# The USB test guest fetches the kernel package that linux-image-amd64 depends on, and busybox-static,
# with apt-get download: both need the package lists, which a fresh machine may not have yet.
kernel_depends="$(apt-cache depends linux-image-amd64 2>/dev/null || true)"
busybox_policy="$(apt-cache policy busybox-static 2>/dev/null || true)"
if ! grep -q "Depends: linux-image-" <<<"$kernel_depends" || ! grep -q "Candidate: [0-9]" <<<"$busybox_policy"; then
  why="updating the package lists (the USB test guest fetches the kernel and busybox-static)"
  echo "Updating the package lists"
  as_root apt-get update -qq
fi

# `locale -a` lists de_DE.UTF-8 as de_DE.utf8.
has_locale() {
  locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'
}

if ! has_locale; then
  why="generating the $LOCALE locale"
  echo "Generating the $LOCALE locale"
  # Listed in /etc/locale.gen, so that a later locale-gen (the locales package runs one when it
  # is upgraded) keeps it.
  if grep -qE "^[# ]*$LOCALE UTF-8" /etc/locale.gen 2>/dev/null; then
    as_root sed -i -E "s/^[# ]*$LOCALE UTF-8.*/$LOCALE UTF-8/" /etc/locale.gen
  else
    echo "$LOCALE UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
  fi
  as_root locale-gen
  if ! has_locale; then
    echo "install-deps: could not generate the $LOCALE locale" >&2
    exit 1
  fi
fi
