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
# sudo. A user who has no sudo, or whom sudo refuses, is told everything that is missing and the
# command that runs this script as root, and it stops with status 1.
# Safe to run again: it only calls apt-get when a package is missing or the package lists lack what
# the USB test guest fetches, and only generates the locale when it is missing. What it reads of
# apt's answers it reads in the C locale, whatever the user's language.
# A package system busy with another program (its dpkg or apt lock held, by an automatic update
# or a software centre) is waited for up to LOCK_WAIT seconds; after that it names the process
# holding the lock and stops with status 1.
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
# How long a held dpkg or apt lock is waited for, in seconds.
LOCK_WAIT=120
# The locks apt-get takes: the package lists' for an update; dpkg's and the downloads' for an install.
LISTS_LOCKS=(/var/lib/apt/lists/lock)
INSTALL_LOCKS=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/cache/apt/archives/lock)

# Runs a command whose output is read here in the C locale: apt translates the words of its
# answers ("Depends:", "Candidate:"). LANGUAGE is dropped too; gettext ignores it in the C locale,
# but nothing is left to that.
c_locale() {
  env -u LANGUAGE LC_ALL=C "$@"
}

# A word as a POSIX shell reads it back: as it is when it holds only plain characters, else in
# single quotes.
shell_word() {
  if [[ "$1" =~ ^[A-Za-z0-9_./:=+,@%-]+$ ]]; then
    printf '%s' "$1"
  else
    printf "'%s'" "${1//\'/\'\\\'\'}"
  fi
}
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
# The command that runs this script as root, to be pasted into the user's shell: `su -c` takes one
# word, the command root's shell runs.
root_command="$(shell_word "$self")"
if [ $# -gt 0 ]; then root_command+=" $what"; fi
if [[ "$root_command" =~ ^[A-Za-z0-9_./:=+,@%-]+$ ]]; then
  su_command="su -c $root_command"
elif [[ "$root_command" != *[\"\$\`\\!]* ]]; then
  su_command="su -c \"$root_command\""
else
  su_command="su -c $(shell_word "$root_command")"
fi

# Whether each package is installed, from dpkg's database (its fields are not translated).
declare -A status=()
read_status() {
  local name state listing
  # shellcheck disable=SC2016 # dpkg-query's format, not the shell's
  listing="$(c_locale dpkg-query -W -f='${Package}\t${db:Status-Status}\n' "$@" 2>/dev/null || true)"
  # A package of several architectures has a line for each: installed when one of them is.
  while IFS=$'\t' read -r name state; do
    if [ -n "$name" ] && [ "${status[$name]:-}" != installed ]; then status[$name]="$state"; fi
  done <<<"$listing"
}
installed() {
  [ "${status[$1]:-}" = installed ]
}
# The version apt would install of each package (its candidate), for those that have one, from
# apt's package lists. One apt-cache call for all: each call reads the whole lists.
declare -A candidate=()
read_candidates() {
  local policy line name=""
  policy="$(c_locale apt-cache policy "$@" 2>/dev/null || true)"
  while IFS= read -r line; do
    if [[ "$line" =~ ^([^[:space:]:]+)(:[^[:space:]]*)?:$ ]]; then
      name="${BASH_REMATCH[1]}"
    elif [[ "$line" =~ ^[[:space:]]+Candidate:[[:space:]]*([0-9][^[:space:]]*)$ ]] && [ -n "$name" ]; then
      candidate[$name]="${BASH_REMATCH[1]}"
    fi
  done <<<"$policy"
}
# The kernel package the USB test guest fetches (usbgadget/guest/run-guest.sh): the one
# linux-image-amd64 depends on; empty when the package lists name none.
guest_kernel() {
  local depends kernel
  depends="$(c_locale apt-cache depends linux-image-amd64 2>/dev/null || true)"
  kernel="$(sed -n 's/^ *Depends: *\(linux-image-[^ ]*\)$/\1/p' <<<"$depends")"
  echo "${kernel%%$'\n'*}"
}

# Whether the locale is there. `locale -a` lists de_DE.UTF-8 as de_DE.utf8. Its whole list is read
# first: a search that stops at the first match would end the lister early (with locales-all
# the list outgrows a pipe's buffer), and under pipefail a killed lister would count as missing.
has_locale() {
  local list
  list="$(locale -a 2>/dev/null)" || true
  grep -qix 'de_DE\.utf-\?8' <<<"$list"
}

# The processes holding a POSIX (fcntl) lock on any of the files, one "NAME (process PID) holds
# FILE" a line; nothing when none is held. The kernel lists the locks in /proc/locks by inode; a
# holder whose open files can be looked at (root sees them all) is named only when it has the file
# open, so that a lock on a file of the same inode number on another file system is not taken for
# it.
lock_holders() {
  local file inode locks _n type _a _m pid where comm fd found
  locks="$(cat /proc/locks 2>/dev/null)" || return 0
  for file in "$@"; do
    inode="$(stat -L -c %i "$file" 2>/dev/null)" || continue
    while read -r _n type _a _m pid where _; do
      case "$type" in POSIX | OFDLCK) ;; *) continue ;; esac # "->" marks a waiter
      [ "${where##*:}" = "$inode" ] || continue
      if [ "$pid" -gt 0 ] 2>/dev/null; then
        if [ -r "/proc/$pid/fd" ] && [ -x "/proc/$pid/fd" ]; then
          found=0
          for fd in "/proc/$pid/fd/"*; do
            if [ "$fd" -ef "$file" ]; then found=1 && break; fi
          done
          [ "$found" = 1 ] || continue
        fi
        comm="$(cat "/proc/$pid/comm" 2>/dev/null || true)"
        echo "${comm:-a process} (process $pid) holds $file"
      else
        echo "a process holds $file" # an open file description lock names no process
      fi
    done <<<"$locks"
  done
  return 0
}

# The lines of $1, each under the script's name.
indented() {
  local line
  while IFS= read -r line; do printf 'install-deps:   %s\n' "$line"; done <<<"$1"
}
# Says what holds the locks, and to try again.
still_busy() {
  echo "install-deps: the package system is still busy after $LOCK_WAIT s:" >&2
  indented "$1" >&2
  echo "install-deps: try again once that has finished." >&2
}

# Waits until none of the lock files is held, until the second `deadline` of $SECONDS. At the
# deadline it says what holds them, and to try again, and fails.
wait_for_locks() {
  local deadline="$1" holders said=0
  shift
  while holders="$(lock_holders "$@")" && [ -n "$holders" ]; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      still_busy "$holders"
      return 1
    fi
    if [ "$said" = 0 ]; then
      echo "install-deps: the package system is busy; waiting up to $LOCK_WAIT s for:"
      indented "$holders"
      said=1
    fi
    sleep 1
  done
}

# What is to be done, decided before anything is: the packages missing, the package lists, the locale.
read_status "${PACKAGES[@]}" "${WHERE_AVAILABLE[@]}"
kernel=""
guest=()
if [ "$what" = all ]; then
  kernel="$(guest_kernel)"
  guest=(${kernel:+"$kernel"} busybox-static)
fi
read_candidates "${WHERE_AVAILABLE[@]}" "${guest[@]}"
missing=()
for p in "${PACKAGES[@]}"; do
  installed "$p" || missing+=("$p")
done
for p in "${WHERE_AVAILABLE[@]}"; do
  if ! installed "$p" && [ -n "${candidate[$p]:-}" ]; then missing+=("$p"); fi
done
update_lists=0
if [ ${#missing[@]} -gt 0 ]; then update_lists=1; fi
make_locale=0
if [ "$what" = all ]; then
  # The USB test guest fetches the kernel package and busybox-static with apt-get download, which
  # needs them in the package lists: a fresh machine may have no lists yet.
  if [ -z "$kernel" ] || [ -z "${candidate[$kernel]:-}" ] || [ -z "${candidate[busybox-static]:-}" ]; then
    update_lists=1
  fi
  has_locale || make_locale=1
fi
if [ ${#missing[@]} -eq 0 ] && [ "$update_lists" = 0 ] && [ "$make_locale" = 0 ]; then
  exit 0
fi

# Root for the rest: as it is when this is root, else through sudo; else the user is told all that
# is missing and how to run this as root.
todo=()
if [ ${#missing[@]} -gt 0 ]; then
  todo+=("update the package lists and install the packages ${missing[*]}")
elif [ "$update_lists" = 1 ]; then
  todo+=("update the package lists (the USB test guest fetches the kernel and busybox-static with them)")
fi
if [ "$make_locale" = 1 ]; then todo+=("generate the $LOCALE locale"); fi
needs_root() {
  echo "install-deps: $1" >&2
  echo "install-deps: as root this would:" >&2
  printf 'install-deps:   %s\n' "${todo[@]}" >&2
  echo "install-deps: run it as root (su asks for root's password), then this command again:" >&2
  echo "    $su_command" >&2
  exit 1
}
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    needs_root "needs root, and this user is not root and has no sudo."
  fi
  # Asks for the user's password when sudo wants one; fails when sudo refuses this user.
  if ! sudo -v; then
    needs_root "needs root, and sudo refused this user."
  fi
  as_root=(sudo)
fi

# apt-get update does not wait for the package lists' lock: this waits for it, also when it was
# taken between the wait and apt-get.
if [ "$update_lists" = 1 ]; then
  echo "Updating the package lists"
  deadline=$((SECONDS + LOCK_WAIT))
  while :; do
    wait_for_locks "$deadline" "${LISTS_LOCKS[@]}" || exit 1
    if "${as_root[@]}" apt-get update -qq; then break; fi
    if [ -z "$(lock_holders "${LISTS_LOCKS[@]}")" ]; then exit 1; fi
  done
  # With fresh lists the release may turn out to have more of the packages installed where available.
  read_candidates "${WHERE_AVAILABLE[@]}"
  for p in "${WHERE_AVAILABLE[@]}"; do
    if ! installed "$p" && [[ " ${missing[*]} " != *" $p "* ]] && [ -n "${candidate[$p]:-}" ]; then
      missing+=("$p")
    fi
  done
fi

# apt-get install waits for dpkg's lock itself (DPkg::Lock::Timeout); this waits first so that the
# user is told what it waits for.
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  deadline=$((SECONDS + LOCK_WAIT))
  wait_for_locks "$deadline" "${INSTALL_LOCKS[@]}" || exit 1
  left=$((deadline - SECONDS))
  if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout="$((left > 1 ? left : 1))" "${missing[@]}"; then
    holders="$(lock_holders "${INSTALL_LOCKS[@]}")"
    if [ -n "$holders" ]; then still_busy "$holders"; fi
    exit 1
  fi
fi

if [ "$make_locale" = 1 ]; then
  echo "Generating the $LOCALE locale"
  # Listed in /etc/locale.gen, so that a later locale-gen (the locales package runs one when it
  # is upgraded) keeps it.
  if grep -qE "^[# ]*$LOCALE UTF-8" /etc/locale.gen 2>/dev/null; then
    "${as_root[@]}" sed -i -E "s/^[# ]*$LOCALE UTF-8.*/$LOCALE UTF-8/" /etc/locale.gen
  else
    echo "$LOCALE UTF-8" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${as_root[@]}" locale-gen
  if ! has_locale; then
    echo "install-deps: could not generate the $LOCALE locale" >&2
    exit 1
  fi
fi
