#!/usr/bin/env bash
# Runs the README's test command, scripts/test.sh, on a fresh install of a Debian release as a
# normal user would: makes the release with debootstrap in a new folder (its smallest variant,
# minbase: only what apt needs, so the scripts have to install everything else), gives it a system
# language as the installer does (the locales package, told by debconf which locale to generate
# and to make the default: the locale in /etc/locale.gen, generated, and LANG in
# /etc/default/locale, which a login reads), makes a user (tester) in it, copies the repository
# into that user's home (the files git tracks and the new ones it does not ignore), and there,
# logged in as that user as the release logs a user in (its PATH, umask and language included),
# runs scripts/install-deps.sh as root the way the README has a user without sudo run it (`su -c
# scripts/install-deps.sh`, which keeps the user's PATH and language), then the command as the
# user, in a chroot.
# Needs root (a root login, su -c or sudo); installs debootstrap when it is missing. The repository
# may belong to another user: git lists its files here trusting that one repository only.
#   scripts/test-in-debian.sh RELEASE [--lang LOCALE] [COMMAND]
#     RELEASE   bookworm or 12, trixie or 13 (any release debootstrap knows, by name)
#     LOCALE    the system's language, the user's (default zh_TW.UTF-8, Traditional Chinese): a
#               locale of the release's /usr/share/i18n/SUPPORTED (de_DE.UTF-8, zh_CN.UTF-8, ...),
#               or C.UTF-8, which needs no locale made
#     COMMAND   a shell command run as the user in the repository's copy instead of scripts/test.sh
#   FERRODESK_DEBIAN_DIR     where the chroots are made (default /var/tmp/ferrodesk-debian): one
#                            folder per run, removed at its end
#   FERRODESK_DEBIAN_CACHE   what is kept for the next run (default /var/cache/ferrodesk-debian):
#                            the downloaded packages, which apt checks against the mirror's current
#                            lists, and the base system debootstrap made (with ca-certificates, so
#                            that apt reaches https mirrors whatever mirror made it), kept as long as the
#                            mirror's lists of the release (its InRelease file) stay the same, so a
#                            new point release is bootstrapped afresh. Everything else is installed
#                            and built afresh on every run. Runs of one release take turns.
#   FERRODESK_DEBIAN_KEEP=1  leave the run's folder in place (unmounted) for a look afterwards
#   DEBIAN_MIRROR            the Debian mirror (http or https); by default the first source of this
#                            machine's apt (/etc/apt/sources.list, sources.list.d/*.list and
#                            *.sources; for apt's mirror method, mirror+file: and the like, the
#                            mirrors its list names) that serves RELEASE
#   DEBIAN_SECURITY_MIRROR   the security mirror; by default the first such source that serves
#                            RELEASE-security
#   JOBS                     passed on to the build and the tests (default: the processors they may use)
#
# Proxies: http_proxy, https_proxy and no_proxy (either case) are passed on to the commands in the
# chroot, and apt's own proxy setting on this machine (Acquire::http::Proxy and the like) is copied
# into the chroot's apt. Without http_proxy, debootstrap and the mirror look-ups here use apt's.
#
# The command runs in a mount and PID namespace of the run's own: whatever it leaves running ends
# with the run, and nothing it mounts is seen outside. The chroot gets /proc, /sys (read-only), the
# machine's /dev (so that a virtual machine started by a test finds /dev/kvm where there is one),
# its own /dev/pts and /dev/shm, the machine's name servers (apt downloads in the chroot) and the
# package cache; all of it is unmounted when the run ends, whether it passed, failed or was stopped.
# The run stops when the chroot's first update of the package lists fails in any part.
# Killed outright (SIGKILL), this script takes its run with it; a run left over from a script that
# is gone is ended, and its folder removed, by the next start for the same release.
set -euo pipefail

# debootstrap, chroot and the like are in the sbin folders, which the PATH `su -c` keeps from a
# user's session does not name: the ones it lacks are added at its end.
for dir in /usr/local/sbin /usr/sbin /sbin; do
  case ":$PATH:" in
    *":$dir:"*) ;;
    *) PATH="$PATH:$dir" ;;
  esac
done
export PATH

usage() {
  sed -n '2,/^[^#]/{/^#/{s/^# \{0,1\}//;p}}' "$0" >&2
  exit 2
}

if [ -n "${FERRODESK_DEBIAN_RUN:-}" ]; then
  # ---- Inside the namespaces: PID 1 of the run's own PID namespace. ----
  run="$FERRODESK_DEBIAN_RUN"
  release="$1"
  command="$2"
  lang="$3"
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

  # Found (or given) before the namespaces were made.
  mirror="$DEBIAN_MIRROR"
  security="$DEBIAN_SECURITY_MIRROR"
  # The base system: minbase, and ca-certificates, without which apt cannot check an https
  # mirror's certificate (debootstrap adds it only when it bootstraps from an https mirror, and a
  # base made from an http mirror is used for both). What debootstrap makes depends on the
  # release's package lists alone, which its InRelease file signs: the base system is kept under
  # that file's checksum.
  include=ca-certificates
  base=""
  if inrelease="$(wget -qO- "$mirror/dists/$release/InRelease")" && [ -n "$inrelease" ]; then
    base="$FERRODESK_DEBIAN_BASES/$release-minbase+$include-$(printf '%s' "$inrelease" | sha256sum | cut -c1-16).tar"
  fi
  if [ -n "$base" ] && [ -f "$base" ]; then
    echo "== $release: the base system made by debootstrap from the same lists ($base)"
    mkdir "$root"
    tar -C "$root" --numeric-owner -xpf "$base"
  else
    echo "== debootstrap $release (log: $run/debootstrap.log)"
    if ! in_background debootstrap --variant=minbase --include="$include" --cache-dir="$packages" \
      "$release" "$root" "$mirror" \
      >"$run/debootstrap.log" 2>&1; then
      tail -30 "$run/debootstrap.log" >&2
      exit 1
    fi
    if [ -n "$base" ]; then
      rm -f "$FERRODESK_DEBIAN_BASES/$release-"*.tar "$FERRODESK_DEBIAN_BASES/$release-"*.tar.part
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
  if [ -n "$FERRODESK_DEBIAN_APT_PROXY" ]; then
    printf '// The proxy setting of the apt of the machine that made this chroot.\n%s\n' \
      "$FERRODESK_DEBIAN_APT_PROXY" >"$root/etc/apt/apt.conf.d/80proxy"
  fi

  mount_in proc -t proc proc
  mount_in sys -t sysfs -o ro sysfs
  mount_in dev --bind /dev
  mount_in dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts
  mount_in dev/shm -t tmpfs -o mode=1777,nosuid,nodev tmpfs
  mount_in var/cache/apt/archives --bind "$packages"

  # What reaches the commands from here: the proxies and the variables the scripts take.
  passed=()
  for v in JOBS CI http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
    if [ -n "${!v:-}" ]; then passed+=("$v=${!v}"); fi
  done

  # The package lists of the release, its updates and its security updates: a part that cannot be
  # fetched (apt only warns of it) stops the run, which would otherwise go on without it.
  echo "== $release: apt-get update"
  if ! in_background chroot "$root" /usr/bin/env -i LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    "${passed[@]}" apt-get -q update -o APT::Update::Error-Mode=any; then
    echo "test-in-debian: the first update of the package lists failed" >&2
    exit 1
  fi

  # The system's language, as the installer makes it: debconf holds the locale to generate and the
  # system's default, and the locales package, installed after, writes the one into
  # /etc/locale.gen, generates it and puts the other into /etc/default/locale as LANG, where a
  # login's PAM session (pam_env) reads it. C.UTF-8 is built into the C library.
  echo "== $release: the system's language $lang"
  if [ "$lang" != C.UTF-8 ]; then
    printf 'locales locales/locales_to_be_generated multiselect %s UTF-8\n' "$lang" |
      chroot "$root" /usr/bin/debconf-set-selections
  fi
  printf 'locales locales/default_environment_locale select %s\n' "$lang" |
    chroot "$root" /usr/bin/debconf-set-selections
  in_background chroot "$root" /usr/bin/env -i LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    DEBIAN_FRONTEND=noninteractive "${passed[@]}" \
    apt-get install -y -q --no-install-recommends locales >"$run/locales.log" 2>&1 ||
    { tail -30 "$run/locales.log" >&2; exit 1; }
  # (`locale -a` lists zh_TW.UTF-8 as zh_TW.utf8; its whole list is read before it is searched.)
  locales="$(chroot "$root" /usr/bin/locale -a)"
  if ! grep -qx "LANG=$lang" "$root/etc/default/locale" ||
    ! grep -qix "${lang%%.UTF-8*}\.utf-\?8${lang#*.UTF-8}" <<<"$locales"; then
    cat "$run/locales.log" >&2
    echo "test-in-debian: the locales package did not make $lang the system's language" >&2
    exit 1
  fi

  # The normal user the command runs as, with a home of its own as a new account has it.
  user=tester
  chroot "$root" /usr/sbin/useradd --create-home --shell /bin/bash "$user"
  home="/home/$user"

  # The repository as git sees it: tracked files (as they are in the work tree) and new ones that
  # are not ignored; no build folders. It belongs to the user. When it belongs to someone else than
  # the one running this (a user's clone, this run as root), git trusts it for this listing alone.
  repo="$(cd "$(dirname "$0")/.." && pwd -P)"
  mkdir -p "$root$home/ferrodesk"
  git -c safe.directory="$repo" -C "$repo" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do
      if [ -e "$repo/$f" ] || [ -L "$repo/$f" ]; then printf '%s\0' "$f"; fi
    done |
    tar -C "$repo" --null --no-recursion -T - -cf - | tar -C "$root$home/ferrodesk" --no-same-owner -xf -
  chroot "$root" /bin/chown -R "$user:$user" "$home/ferrodesk"

  # login_in VARIABLE=VALUE... COMMAND...: COMMAND in the chroot with only those variables, started
  # from the umask a fresh login starts from. The user logs in below through `su --login`, which
  # keeps the umask it is started with unless the release's PAM session sets one (Debian 13's
  # pam_umask gives users 0002; Debian 12 has no pam_umask). A login on the release itself starts
  # from 0022, the umask init gives the processes it starts (and Debian 12's login.defs the login
  # program): started from this script's caller's umask instead, the user would get that one on
  # Debian 12.
  login_in() {
    (umask 0022 && exec chroot "$root" /usr/bin/env -i "$@")
  }

  # The root step a user without sudo takes: `su -c scripts/install-deps.sh` in the repository,
  # from the user's session. su keeps that session's PATH (which names no sbin folder), its umask,
  # its language, its folder and its variables but HOME and SHELL, which it sets to root's; here su
  # is started by root (no password to give) with what the user's login gives.
  # shellcheck disable=SC2016 # the user's shell expands $PATH and $LANG
  session="$(login_in /bin/su --login "$user" \
    --command 'umask && printf "%s\n" "$PATH" "${LANG-}"')"
  user_umask="$(sed -n 1p <<<"$session")"
  user_path="$(sed -n 2p <<<"$session")"
  user_lang="$(sed -n 3p <<<"$session")"
  if [ "$user_lang" != "$lang" ]; then
    echo "test-in-debian: the login of $user got LANG=$user_lang, not the system's $lang" >&2
    exit 1
  fi
  echo "== $release: su -c scripts/install-deps.sh from a session of $user (PATH=$user_path, umask $user_umask, LANG=$user_lang)"
  in_background chroot "$root" /usr/bin/env -i HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/bash \
    LANG="$user_lang" TERM="${TERM:-dumb}" PATH="$user_path" "${passed[@]}" \
    /bin/bash -c "umask $user_umask && cd $home/ferrodesk && exec /bin/su -c scripts/install-deps.sh"

  # The user logs in through su, whose PAM session gives the user's limits, umask and language as
  # a login does (Debian 12 users keep 0022, Debian 13 gives them 0002); su keeps the variables
  # named for it and sets HOME, PATH, USER and SHELL.
  keep=TERM
  for v in "${passed[@]}"; do keep+=",${v%%=*}"; done
  echo "== $release: $command, as the user $user"
  status=0
  in_background login_in TERM="${TERM:-dumb}" "${passed[@]}" \
    /bin/su --login "$user" --whitelist-environment="$keep" \
    --command "echo \"== \$(id), umask \$(umask), LANG=\$LANG\" && cd ~/ferrodesk && $command" ||
    status=$?
  # Packages no longer on the mirror leave the cache.
  chroot "$root" apt-get -qq autoclean >/dev/null 2>&1 || true
  exit "$status"
fi

# ---- Outside: checks, the run's folder, the namespaces, and the removal of the folder. ----
if [ $# -lt 1 ]; then usage; fi
case "$1" in
  12) release=bookworm ;;
  13) release=trixie ;;
  -*) usage ;;
  *) release="$1" ;;
esac
shift
lang=zh_TW.UTF-8
while [ $# -gt 0 ]; do
  case "$1" in
    --lang) [ $# -ge 2 ] || usage; lang="$2"; shift 2 ;;
    --lang=*) lang="${1#--lang=}"; shift ;;
    -*) usage ;;
    *) break ;;
  esac
done
if [ $# -gt 1 ]; then usage; fi
command="${1:-scripts/test.sh}"
# A UTF-8 locale by its name as /usr/share/i18n/SUPPORTED lists it (language_TERRITORY.UTF-8,
# maybe with @modifier), or C.UTF-8.
if ! [[ "$lang" =~ ^([a-z]{2,3}(_[A-Z]{2})?\.UTF-8(@[a-z]+)?|C\.UTF-8)$ ]]; then
  echo "test-in-debian: --lang takes a UTF-8 locale such as zh_TW.UTF-8 or de_DE.UTF-8, not '$lang'" >&2
  exit 2
fi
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

# apt's proxy setting on this machine, as apt.conf lines (Acquire::http::Proxy "http://...";, also
# per host and for https and ftp): copied into the chroot's apt. Without http_proxy and https_proxy
# of their own, the downloads made here (the mirror look-ups, debootstrap) go through apt's proxy.
apt_proxy="$(apt-config dump 2>/dev/null | grep -E '^Acquire::(http|https|ftp)::Proxy(::[^ ]+)? "' || true)"
apt_proxy_for() { # scheme -> apt's proxy for it, empty when none or DIRECT
  local value=""
  eval "$(apt-config shell value "Acquire::$1::Proxy" 2>/dev/null)"
  case "$value" in http://* | https://*) echo "$value" ;; esac
}
if [ -z "${http_proxy:-}${HTTP_PROXY:-}" ] && proxy="$(apt_proxy_for http)" && [ -n "$proxy" ]; then
  export http_proxy="$proxy"
fi
if [ -z "${https_proxy:-}${HTTPS_PROXY:-}" ] && proxy="$(apt_proxy_for https)" && [ -n "$proxy" ]; then
  export https_proxy="$proxy"
fi

# The URIs of this machine's apt sources, one "URI SUITE" line per suite of each enabled deb entry,
# in apt's order: the one-line form of sources.list and sources.list.d/*.list, and the deb822 form
# of sources.list.d/*.sources.
apt_sources() {
  local list="" parts="" f
  eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d 2>/dev/null)"
  list="${list:-/etc/apt/sources.list}"
  parts="${parts:-/etc/apt/sources.list.d/}"
  for f in "$list" "$parts"*.list "$parts"*.sources; do
    [ -f "$f" ] || continue
    case "$f" in
      *.sources)
        # Stanzas apart by blank lines; "Enabled: no" turns one off; continuation lines start with
        # a blank and belong to fields of no interest here.
        awk '
          function flush() {
            if (types ~ /(^| )deb( |$)/ && enabled != "no")
              for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++) print u[i], s[j]
            types = ""; enabled = ""; nu = 0; ns = 0
          }
          /^#/ { next }
          /^[ \t]*$/ { flush(); next }
          /^[ \t]/ { next }
          {
            field = tolower($1); sub(/:$/, "", field)
            $1 = ""; sub(/^ +/, "")
            if (field == "types") types = $0
            else if (field == "enabled") enabled = tolower($0)
            else if (field == "uris") nu = split($0, u, " ")
            else if (field == "suites") ns = split($0, s, " ")
          }
          END { flush() }' "$f"
        ;;
      *)
        sed -E 's/#.*//; s/\[[^]]*\]//' "$f" | awk '$1 == "deb" && NF >= 3 { print $2, $3 }'
        ;;
    esac
  done
}

# The mirrors a source's URI stands for, one a line: the URI itself, or for apt's mirror method
# the mirrors its list names (the form Debian's cloud images use, mirror+file:/etc/apt/mirrors/...;
# also mirror:// and mirror+http(s)://, lists fetched from a server). A list has one mirror a line,
# its metadata after it, and comments after a #.
source_mirrors() {
  local list
  case "$1" in
    mirror+file:*)
      list="${1#mirror+file:}"
      while [[ "$list" == //* ]]; do list="${list#/}"; done
      cat "$list" 2>/dev/null || echo "test-in-debian: cannot read the mirror list $list" >&2
      ;;
    mirror://*) wget -qO- "http://${1#mirror://}" || true ;;
    mirror+http://* | mirror+https://*) wget -qO- "${1#mirror+}" || true ;;
    *) echo "$1" ;;
  esac | sed 's/#.*//' | awk 'NF { print $1 }'
}

# The first URI of the sources whose suite passes `suite_test` and that serves the suite `wanted`
# (its InRelease can be fetched); empty when none does.
serving_source() {
  local wanted="$1" suite_test="$2" source suite uri
  while read -r source suite; do
    $suite_test "$suite" || continue
    while read -r uri; do
      uri="${uri%/}"
      case "$uri" in http://* | https://*) ;; *) continue ;; esac
      if wget -q -O /dev/null "$uri/dists/$wanted/InRelease"; then
        echo "$uri"
        return
      fi
    done < <(source_mirrors "$source")
  done < <(apt_sources | awk '!seen[$0]++')
}
# shellcheck disable=SC2317 # called through serving_source
is_security() { [[ "$1" == *-security || "$1" == */updates ]]; }
# shellcheck disable=SC2317 # called through serving_source
is_archive() { ! is_security "$1"; }

if [ -z "${DEBIAN_MIRROR:-}" ]; then
  DEBIAN_MIRROR="$(serving_source "$release" is_archive)"
  if [ -z "$DEBIAN_MIRROR" ]; then
    echo "test-in-debian: none of this machine's apt sources serves $release; set DEBIAN_MIRROR to a Debian mirror" >&2
    exit 1
  fi
fi
if [ -z "${DEBIAN_SECURITY_MIRROR:-}" ]; then
  DEBIAN_SECURITY_MIRROR="$(serving_source "$release-security" is_security)"
  if [ -z "$DEBIAN_SECURITY_MIRROR" ]; then
    echo "test-in-debian: none of this machine's apt sources serves $release-security; set" \
      "DEBIAN_SECURITY_MIRROR to a Debian security mirror" >&2
    exit 1
  fi
fi
echo "== $release from $DEBIAN_MIRROR, security updates from $DEBIAN_SECURITY_MIRROR"
export DEBIAN_MIRROR DEBIAN_SECURITY_MIRROR

dir="${FERRODESK_DEBIAN_DIR:-/var/tmp/ferrodesk-debian}"
cache="${FERRODESK_DEBIAN_CACHE:-/var/cache/ferrodesk-debian}"
packages="$cache/$release"
mkdir -p "$dir" "$packages/partial"
# One run of a release at a time uses its package cache (apt locks it while it downloads). The run
# holding the lock notes in $packages.owner this script's process and the run's (unshare), each as
# its id and start time, so that a run whose script is gone is told from one still going.
started() { # pid -> the process's start time, empty when there is no such process
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 0
  stat="${stat##*) }"
  cut -d' ' -f20 <<<"$stat"
}
alive() { # pid start-time -> whether that very process still runs
  [ -n "$1" ] && [ -n "$2" ] && [ "$(started "$1")" = "$2" ]
}
exec 9>"$packages.lock"
if ! flock -n 9; then
  owner_pid="" owner_start="" run_pid="" run_start=""
  read -r owner_pid owner_start run_pid run_start <"$packages.owner" 2>/dev/null || true
  if ! alive "$owner_pid" "$owner_start" && alive "$run_pid" "$run_start"; then
    echo "test-in-debian: ending a run of $release left over by a script that is gone (process $run_pid)"
    kill -KILL "$run_pid" 2>/dev/null || true
  else
    echo "test-in-debian: waiting for another run of $release"
  fi
  flock 9
fi
# Folders of runs of this release that did not reach their end (the file "running" is still in
# them): with the lock held here, none of them is running.
for stale in "$dir/$release".*/running; do
  [ -f "$stale" ] || continue
  stale="${stale%/running}"
  if grep -qF " $stale/" /proc/self/mountinfo; then
    echo "test-in-debian: $stale, left by an earlier run, still has mounts; not removed" >&2
  else
    echo "test-in-debian: removing $stale, left by an earlier run"
    rm -rf --one-file-system "$stale"
  fi
done

run="$(mktemp -d "$dir/$release.XXXXXX")"
chmod 755 "$run"
: >"$run/running"
# shellcheck disable=SC2317 # called by the trap
remove_run() {
  local status=$?
  if [ "${FERRODESK_DEBIAN_KEEP:-0}" = 1 ]; then
    rm -f "$run/running"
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
# traps end the run. When this script is killed outright, its death kills unshare (setpriv's parent
# death signal) and unshare's the run's PID 1 (--kill-child), and with it every process of the
# namespace; its mounts go with the namespace.
FERRODESK_DEBIAN_RUN="$run" FERRODESK_DEBIAN_PACKAGES="$packages" FERRODESK_DEBIAN_BASES="$cache" \
  FERRODESK_DEBIAN_APT_PROXY="$apt_proxy" \
  setpriv --pdeathsig KILL \
  unshare --mount --propagation private --pid --fork --mount-proc --kill-child \
  bash "$0" "$release" "$command" "$lang" &
unshare_pid=$!
echo "$$ $(started $$) $unshare_pid $(started "$unshare_pid")" >"$packages.owner"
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
