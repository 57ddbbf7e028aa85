#!/usr/bin/env bash
# Runs the README's test command, scripts/test.sh, on a fresh install of a Debian release: makes the
# release with debootstrap in a new folder (its smallest variant, minbase: only what apt needs, so
# the scripts have to install everything else), copies the repository into it (the files git
# tracks and the new ones it does not ignore) and runs the command there as root in a chroot.
# Needs root; installs debootstrap when it is missing.
#   scripts/test-in-debian.sh RELEASE [COMMAND]
#     RELEASE   bookworm or 12, trixie or 13 (any release debootstrap knows, by name)
#     COMMAND   a shell command run in the repository's copy instead of scripts/test.sh
#   FERRODESK_DEBIAN_DIR     where the chroots are made (default /var/tmp/ferrodesk-debian): one
#                            folder per run, removed at its end
#   FERRODESK_DEBIAN_CACHE   what is kept for the next run (default /var/cache/ferrodesk-debian):
#                            the downloaded packages, which apt checks against the mirror's current
#                            lists, and the base system debootstrap made, kept as long as the
#                            mirror's lists of the release (its InRelease file) stay the same, so a
#                            new point release is bootstrapped afresh. Everything else is installed
#                            and built afresh on every run. Runs of one release take turns.
#   FERRODESK_DEBIAN_KEEP=1  leave the run's folder in place (unmounted) for a look afterwards
#   DEBIAN_MIRROR            default http://deb.debian.org/debian
#   DEBIAN_SECURITY_MIRROR   default http://deb.debian.org/debian-security
#   JOBS                     passed on to the build and the tests (default: the processors they may use)
#
# The command runs in a mount and PID namespace of the run's own: whatever it leaves running ends
# with the run, and nothing it mounts is seen outside. The chroot gets /proc, /sys (read-only), the
# machine's /dev (so that a virtual machine started by a test finds /dev/kvm where there is one),
# its own /dev/pts and /dev/shm, the machine's name servers (apt downloads in the chroot) and the
# package cache; all of it is unmounted when the run ends, whether it passed, failed or was stopped.
set -euo pipefail

usage() {
  sed -n '2,/^[^#]/{/^#/{s/^# \{0,1\}//;p}}' "$0" >&2
  exit 2
}

if [ -n "${FERRODESK_DEBIAN_RUN:-}" ]; then
  # ---- Inside the namespaces: PID 1 of the run's own PID namespace. ----
  run="$FERRODESK_DEBIAN_RUN"
  release="$1"
  command="$2"
  root="$run/root"
  packages="$FERRODESK_DEBIAN_PACKAGES"
  mounted=()

  # shellcheck disable=SC2317 # called by the trap
  cleanup() {
    local status=$? pid p i
    trap - EXIT INT TERM
    # Processes still in the chroot keep its mounts busy: end them first, each by its id.
    for p in /proc/[0-9]*; do
      pid=${p#/proc/}
      [ "$pid" != "$$" ] || continue
      if [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
    done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
      umount "${mounted[i]}" 2>/dev/null || umount --lazy "${mounted[i]}" ||
        echo "test-in-debian: could not unmount ${mounted[i]}" >&2
    done
    exit "$status"
  }
  trap cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM

  # Runs a command and waits for it; a signal stops the waiting at once (a shell defers its traps
  # until a command in the foreground has ended).
  in_background() {
    "$@" &
    wait "$!"
  }

  # mount_in TARGET MOUNT-ARGUMENTS...: mounts on $root/TARGET and notes it for the unmounting.
  mount_in() {
    local target="$root/$1"
    shift
    mkdir -p "$target"
    mount "$@" "$target"
    mounted+=("$target")
  }

  mirror="${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
  security="${DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}"
  # What debootstrap makes depends on the release's package lists alone, which its InRelease file
  # signs: the base system is kept under that file's checksum.
  base=""
  if inrelease="$(wget -qO- "$mirror/dists/$release/InRelease")" && [ -n "$inrelease" ]; then
    base="$FERRODESK_DEBIAN_BASES/$release-minbase-$(printf '%s' "$inrelease" | sha256sum | cut -c1-16).tar"
  fi
  if [ -n "$base" ] && [ -f "$base" ]; then
    echo "== $release: the base system made by debootstrap from the same lists ($base)"
    mkdir "$root"
    tar -C "$root" --numeric-owner -xpf "$base"
  else
    echo "== debootstrap $release (log: $run/debootstrap.log)"
    if ! in_background debootstrap --variant=minbase --cache-dir="$packages" "$release" "$root" "$mirror" \
      >"$run/debootstrap.log" 2>&1; then
      tail -30 "$run/debootstrap.log" >&2
      exit 1
    fi
    if [ -n "$base" ]; then
      rm -f "$FERRODESK_DEBIAN_BASES/$release-"*.tar
      tar -C "$root" --numeric-owner -cf "$base.part" . && mv "$base.part" "$base"
    fi
  fi

  # As after a fresh install: the release with its updates and security updates, and no services
  # started by the packages that get installed.
  cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $release main
deb $mirror $release-updates main
deb $security $release-security main
EOF
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"

  mount_in proc -t proc proc
  mount_in sys -t sysfs -o ro sysfs
  mount_in dev --bind /dev
  mount_in dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts
  mount_in dev/shm -t tmpfs -o mode=1777,nosuid,nodev tmpfs
  mount_in var/cache/apt/archives --bind "$packages"

  # The repository as git sees it: tracked files (as they are in the work tree) and new ones that
  # are not ignored; no build folders.
  repo="$(cd "$(dirname "$0")/.." && pwd)"
  mkdir -p "$root/root/ferrodesk"
  git -C "$repo" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do
      if [ -e "$repo/$f" ] || [ -L "$repo/$f" ]; then printf '%s\0' "$f"; fi
    done |
    tar -C "$repo" --null --no-recursion -T - -cf - | tar -C "$root/root/ferrodesk" -xf -

  echo "== $release: $command"
  env_vars=(HOME=/root USER=root LOGNAME=root LANG=C.UTF-8 TERM="${TERM:-dumb}"
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
  for v in JOBS CI; do
    if [ -n "${!v:-}" ]; then env_vars+=("$v=${!v}"); fi
  done
  status=0
  in_background chroot "$root" /usr/bin/env -i "${env_vars[@]}" /bin/bash -c "cd /root/ferrodesk && $command" ||
    status=$?
  # Packages no longer on the mirror leave the cache.
  chroot "$root" apt-get -qq autoclean >/dev/null 2>&1 || true
  exit "$status"
fi

# ---- Outside: checks, the run's folder, the namespaces, and the removal of the folder. ----
if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi
case "$1" in
  12) release=bookworm ;;
  13) release=trixie ;;
  -*) usage ;;
  *) release="$1" ;;
esac
command="${2:-scripts/test.sh}"
if [ "$(id -u)" -ne 0 ]; then
  echo "test-in-debian: needs root (debootstrap, chroot, mount)" >&2
  exit 1
fi
if ! command -v debootstrap >/dev/null 2>&1; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi
if [ ! -e "/usr/share/debootstrap/scripts/$release" ]; then
  echo "test-in-debian: debootstrap does not know the release '$release'" >&2
  exit 2
fi

dir="${FERRODESK_DEBIAN_DIR:-/var/tmp/ferrodesk-debian}"
cache="${FERRODESK_DEBIAN_CACHE:-/var/cache/ferrodesk-debian}"
packages="$cache/$release"
mkdir -p "$dir" "$packages/partial"
# One run of a release at a time uses its package cache (apt locks it while it downloads).
exec 9>"$packages.lock"
if ! flock -n 9; then
  echo "test-in-debian: waiting for another run of $release"
  flock 9
fi

run="$(mktemp -d "$dir/$release.XXXXXX")"
chmod 755 "$run"
# shellcheck disable=SC2317 # called by the trap
remove_run() {
  local status=$?
  if [ "${FERRODESK_DEBIAN_KEEP:-0}" = 1 ]; then
    echo "test-in-debian: kept $run/root"
  elif grep -qF " $run/" /proc/self/mountinfo; then
    echo "test-in-debian: $run still has mounts; not removed" >&2
  else
    rm -rf --one-file-system "$run"
  fi
  exit "$status"
}
trap remove_run EXIT

# unshare ignores SIGINT and SIGTERM while it waits: they are passed on to the run's PID 1, whose
# traps end the run. --kill-child: when this script is killed outright, the run's PID 1 is killed
# too, and with it every process of the namespace; its mounts go with the namespace.
FERRODESK_DEBIAN_RUN="$run" FERRODESK_DEBIAN_PACKAGES="$packages" FERRODESK_DEBIAN_BASES="$cache" \
  unshare --mount --propagation private --pid --fork --mount-proc --kill-child \
  bash "$0" "$release" "$command" &
unshare_pid=$!
# shellcheck disable=SC2317 # called by the trap
pass_on() {
  local child
  child="$(cat "/proc/$unshare_pid/task/$unshare_pid/children" 2>/dev/null || true)"
  if [ -n "$child" ]; then kill -TERM "$child" 2>/dev/null || true; fi
}
trap pass_on INT TERM
status=0
while :; do
  wait "$unshare_pid" && status=0 || status=$?
  kill -0 "$unshare_pid" 2>/dev/null || break
done
exit "$status"
