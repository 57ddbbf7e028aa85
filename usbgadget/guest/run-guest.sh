#!/usr/bin/env bash
# Boots Debian's current kernel under QEMU (software emulation, no KVM) and runs one command of
# this machine inside it, where dummy_hcd gives a virtual USB host and device controller and the
# kernel's usbtmc driver is loaded: the USB test guest.
#
#   run-guest.sh --cache DIR [--share DIR]... [--env NAME]... -- COMMAND [ARG]...
#
# --cache   folder for what is fetched and built (the kernel and busybox packages, the
#           initramfs); kept between runs
# --share   a folder of this machine seen at the same path in the guest (read-only), beside
#           /usr, /etc and /var
# --env     a variable of this environment passed to COMMAND when it is set
# COMMAND runs as root in the guest, in a root made of the shared folders, with /tmp, /dev, /proc,
# /sys and configfs of the guest's own, the UDCs dummy_udc.0 and dummy_udc.1 free. The exit
# status is COMMAND's; it is 1 with a message that says why when the guest could not run (QEMU or
# the kernel package missing, a boot that never reached COMMAND). The last line names the kernel
# that ran and the outcome; it also goes to the terminal when standard error is none (ctest keeps
# a passing test's output to its log).
#
# QEMU is this script's own: it ends when the script is stopped (TERM, INT, HUP), when the script
# ends, when the process that started the script is gone (a ctest stopped from outside), and
# after 25 minutes.
#
# The kernel package is the one linux-image-amd64 depends on now; only vmlinuz and the modules
# needed are taken out of it. The modules load in the order their depends= fields give.
set -euo pipefail

fail() {
    echo "usb guest: $*" >&2
    exit 1
}

cache=""
shares=()
envs=()
while [ $# -gt 0 ]; do
    case "$1" in
    --cache) cache="$2"; shift 2 ;;
    --share) shares+=("$2"); shift 2 ;;
    --env) envs+=("$2"); shift 2 ;;
    --) shift; break ;;
    *) fail "unknown argument $1" ;;
    esac
done
[ -n "$cache" ] && [ $# -gt 0 ] || fail "usage: run-guest.sh --cache DIR [--share DIR]... -- COMMAND"

here="$(cd "$(dirname "$0")" && pwd)"
qemu="$(command -v qemu-system-x86_64 || true)"
[ -n "$qemu" ] || fail "qemu-system-x86_64 is missing: install the Debian package qemu-system-x86 (scripts/install-deps.sh does)"

# Paths reach the guest's shell through a file it sources: plain characters only.
safe_path() {
    [[ "$1" =~ ^/[A-Za-z0-9/._+-]*$ ]] || fail "path '$1' holds characters the guest's set-up does not take"
}
for s in "${shares[@]}"; do
    safe_path "$s"
    [ -d "$s" ] || fail "no folder $s to share"
done
for a in "$@"; do
    [[ "$a" =~ ^[A-Za-z0-9/._+=:,*-]*$ ]] || fail "argument '$a' holds characters the guest's set-up does not take"
done

mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"
packages="$cache/packages"
mkdir -p "$packages"

# apt's answers are read in the C locale: apt translates their words ("Depends:", "Candidate:").
# LANGUAGE is dropped too; gettext ignores it in the C locale, but nothing is left to that.
apt_cache() {
    env -u LANGUAGE LC_ALL=C apt-cache "$@"
}

# The package linux-image-amd64 depends on today (its name changes with each point release).
# (Whole outputs are taken before they are searched: a reader that stops early would fail the pipe.)
depends="$(apt_cache depends linux-image-amd64 2>/dev/null || true)"
kernel_package="$(sed -n 's/^ *Depends: *\(linux-image-[^ ]*\)$/\1/p' <<<"$depends")"
kernel_package="${kernel_package%%$'\n'*}"
[ -n "$kernel_package" ] ||
    fail "the kernel package cannot be found: 'apt-cache depends linux-image-amd64' names none (no Debian package lists? run apt-get update)"
kernel_version="$(apt_cache policy "$kernel_package" | sed -n 's/^ *Candidate: *//p')"

fetch() { # package -> path of its .deb in the cache
    local name="$1" version deb
    version="$(apt_cache policy "$name" | sed -n 's/^ *Candidate: *//p')"
    [ -n "$version" ] && [ "$version" != "(none)" ] || fail "the package $name cannot be had (apt-cache policy $name)"
    deb="$(ls "$packages/${name}_${version//:/%3a}_"*.deb 2>/dev/null | head -n 1 || true)"
    if [ -z "$deb" ]; then
        echo "usb guest: fetching $name $version" >&2
        (cd "$packages" && apt-get download -q "$name=$version" >/dev/null 2>"$packages/fetch.log") ||
            fail "the package $name $version cannot be fetched: $(tail -n 3 "$packages/fetch.log")"
        deb="$(ls "$packages/${name}_${version//:/%3a}_"*.deb 2>/dev/null | head -n 1 || true)"
        [ -n "$deb" ] || fail "apt-get download left no .deb of $name"
    fi
    echo "$deb"
}

kernel_deb="$(fetch "$kernel_package")"
busybox_deb="$(fetch busybox-static)"
echo "usb guest: kernel $kernel_package $kernel_version" >&2

# The initramfs, made again when either package changed.
stamp="$(basename "$kernel_deb") $(basename "$busybox_deb") $(cat "$here/init" "$here/run-guest.sh" | sha256sum | cut -c1-16)"
root="$cache/initramfs"
if [ ! -f "$cache/initrd.stamp" ] || [ "$(cat "$cache/initrd.stamp")" != "$stamp" ] || [ ! -f "$cache/initrd.gz" ]; then
    rm -rf "$root" "$cache/kernel"
    mkdir -p "$root/bin" "$root/modules" "$cache/kernel"
    busybox_contents="$(dpkg-deb --fsys-tarfile "$busybox_deb" | tar -t)"
    busybox_path="$(grep -x -m1 -E '\./(usr/)?bin/busybox' <<<"$busybox_contents")" || fail "busybox-static holds no busybox"
    dpkg-deb --fsys-tarfile "$busybox_deb" | tar -x -O "$busybox_path" >"$root/bin/busybox"
    chmod 755 "$root/bin/busybox"
    busybox="$root/bin/busybox"

    dpkg-deb --fsys-tarfile "$kernel_deb" | tar -t >"$cache/kernel/contents"
    vmlinuz="$(grep -m1 '^\./boot/vmlinuz-' "$cache/kernel/contents")" || fail "$kernel_package holds no vmlinuz"
    moddir="$(grep -m1 -o '^\./lib/modules/[^/]*/' "$cache/kernel/contents" || grep -m1 -o '^\./usr/lib/modules/[^/]*/' "$cache/kernel/contents")" ||
        fail "$kernel_package holds no modules"
    dpkg-deb --fsys-tarfile "$kernel_deb" | tar -x -C "$cache/kernel" "$vmlinuz" "${moddir}modules.builtin"
    cp "$cache/kernel/$vmlinuz" "$cache/vmlinuz"

    # Module name -> file in the package ('-' and '_' are the same in a module name). Paths are
    # compared as text: a kernel version may hold characters a pattern would take for operators.
    declare -A module_files=()
    while IFS= read -r path; do
        [[ "$path" == "$moddir"kernel/* ]] || continue
        base="${path##*/}"
        case "$base" in *.ko | *.ko.xz | *.ko.zst | *.ko.gz) ;; *) continue ;; esac
        base="${base%%.ko*}"
        module_files[${base//-/_}]="$path"
    done <"$cache/kernel/contents"
    module_file() {
        local name="${1//-/_}"
        echo "${module_files[$name]:-}"
    }
    builtin() {
        local name="${1//-/_}"
        grep -qE "/${name//_/[-_]}\.ko$" "$cache/kernel/$moddir/modules.builtin"
    }
    # Rounds of one pass over the package each: the modules asked for, then those they depend on.
    declare -A deps=()
    pending=(usbtmc dummy_hcd usb_f_fs libcomposite configfs 9p 9pnet_virtio virtio_pci)
    while [ ${#pending[@]} -gt 0 ]; do
        files=()
        names=()
        for m in "${pending[@]}"; do
            m="${m//-/_}"
            [ -z "${deps[$m]+x}" ] || continue
            deps[$m]=""
            if builtin "$m"; then continue; fi
            file="$(module_file "$m")"
            [ -n "$file" ] || fail "$kernel_package has no module $m"
            files+=("$file")
            names+=("$m")
        done
        [ ${#files[@]} -gt 0 ] || break
        dpkg-deb --fsys-tarfile "$kernel_deb" | tar -x -C "$cache/kernel" "${files[@]}"
        pending=()
        for k in "${!files[@]}"; do
            file="${files[$k]}"
            ko="$root/modules/${names[$k]}.ko"
            case "$file" in
            *.xz) "$busybox" unxz -c "$cache/kernel/$file" >"$ko" ;;
            *.gz) "$busybox" gunzip -c "$cache/kernel/$file" >"$ko" ;;
            *.zst) command -v zstd >/dev/null || fail "zstd is needed to unpack $file"
                zstd -q -d -c "$cache/kernel/$file" >"$ko" ;;
            *) cp "$cache/kernel/$file" "$ko" ;;
            esac
            # The depends= field of the module's .modinfo section.
            d="$(tr '\0' '\n' <"$ko" | sed -n 's/^depends=//p')"
            d="${d%%$'\n'*}"
            deps[${names[$k]}]="${d//,/ }"
            for dep in ${d//,/ }; do pending+=("$dep"); done
        done
    done
    # Each module after those it depends on.
    declare -A placed=()
    order=()
    place() {
        local m="${1//-/_}" dep
        [ -z "${placed[$m]:-}" ] || return 0
        placed[$m]=1
        for dep in ${deps[$m]:-}; do place "$dep"; done
        [ -f "$root/modules/$m.ko" ] && order+=("$m")
        return 0
    }
    for m in $(printf '%s\n' "${!deps[@]}" | sort); do place "$m"; done
    printf '%s\n' "${order[@]}" >"$root/modules/order"
    cp "$here/init" "$root/init"
    chmod 755 "$root/init"
    (cd "$root" && find . | "$busybox" cpio -o -H newc 2>/dev/null) | gzip -1 >"$cache/initrd.gz"
    echo "$stamp" >"$cache/initrd.stamp"
fi
echo "usb guest: modules $(tr '\n' ' ' <"$root/modules/order")" >&2

# What the guest mounts and runs, in a file of its own beside the initramfs.
run="$cache/run"
rm -rf "$run"
mkdir -p "$run/config"
virtfs=()
n=0
for dir in /usr /etc /var "${shares[@]}"; do
    virtfs+=(-virtfs "local,path=$dir,mount_tag=share$n,security_model=none,readonly=on")
    echo "share$n $dir" >>"$run/config/shares"
    n=$((n + 1))
done
virtfs+=(-virtfs "local,path=$run,mount_tag=result,security_model=none")
for link in bin sbin lib lib64 lib32 libx32; do
    if [ -L "/$link" ]; then echo "$link $(readlink "/$link")" >>"$run/config/links"; fi
done
: >"$run/config/env"
for name in "${envs[@]}"; do
    if [ -n "${!name+x}" ]; then
        value="${!name}"
        [[ "$value" =~ ^[A-Za-z0-9/._+=:,-]*$ ]] || fail "the value of $name holds characters the guest's set-up does not take"
        echo "export $name=$value" >>"$run/config/env"
    fi
done
printf '%s ' "$@" >"$run/config/command"
echo "$kernel_package $kernel_version" >"$run/config/kernel"

# QEMU, ended by its own process id whenever this script stops before it.
qemu_pid=""
stop_qemu() {
    if [ -n "$qemu_pid" ] && kill -0 "$qemu_pid" 2>/dev/null; then
        kill -TERM "$qemu_pid" 2>/dev/null || true
        wait "$qemu_pid" 2>/dev/null || true
    fi
}
trap stop_qemu EXIT
# (QEMU first: the message may find no reader any more.)
trap 'stop_qemu; echo "usb guest: stopped" >&2; exit 143' TERM
trap 'stop_qemu; echo "usb guest: stopped" >&2; exit 130' INT
trap 'stop_qemu; echo "usb guest: stopped" >&2; exit 129' HUP

# The process that started this script (ctest); when it is gone, this script is another's child.
starter=$PPID
started_by_starter() {
    local stat
    stat="$(cat "/proc/$$/stat" 2>/dev/null)" || return 1
    stat="${stat##*) }" # past the command name: state, then the parent's id
    read -r _ parent _ <<<"$stat"
    [ "$parent" = "$starter" ]
}
# QEMU also gets TERM when this script's process ends without running its traps (SIGKILL).
pdeathsig=()
if command -v setpriv >/dev/null; then pdeathsig=(setpriv --pdeathsig TERM); fi

echo "usb guest: booting under QEMU (no KVM)" >&2
start=$(date +%s)
exec 3> >(tee "$run/console.log")
console_pid=$!
"${pdeathsig[@]}" "$qemu" -machine q35,accel=tcg -cpu max -smp 2 -m 2048 -nographic -no-reboot \
    -kernel "$cache/vmlinuz" -initrd "$cache/initrd.gz" \
    -append "console=ttyS0 panic=-1 loglevel=4" \
    "${virtfs[@]}" -nic none </dev/null >&3 2>&1 &
qemu_pid=$!
exec 3>&-
timed_out=0
while kill -0 "$qemu_pid" 2>/dev/null; do
    if ! started_by_starter; then
        stop_qemu
        echo "usb guest: the process that started it is gone; the guest is ended" >&2
        exit 1
    fi
    if [ $(($(date +%s) - start)) -ge 1500 ]; then
        timed_out=1
        stop_qemu
        break
    fi
    sleep 1 &
    wait $! || true # a trapped signal ends the wait at once
done
set +e
wait "$qemu_pid"
qemu_status=$?
set -e
qemu_pid=""
wait "$console_pid" 2>/dev/null || true
echo "usb guest: the guest ran $(($(date +%s) - start)) s" >&2
if [ ! -f "$run/status" ]; then
    [ "$timed_out" = 1 ] && fail "the guest did not finish within 25 minutes"
    fail "the guest never reported a result (QEMU exit status $qemu_status); its console is in $run/console.log"
fi
status="$(cat "$run/status")"
[[ "$status" =~ ^[0-9]+$ ]] || fail "the guest reported '$status'"

# Which kernel ran, where a passing run shows it: ctest shows a passing test's output only with
# -V, so the line also goes to the terminal ctest runs in.
release="$(cat "$run/release" 2>/dev/null || true)"
outcome="passed"
[ "$status" = 0 ] || outcome="failed (exit status $status)"
summary="usb_guest: Linux ${release:-(release not reported)} from $kernel_package $kernel_version: $outcome"
echo "$summary" >&2
if [ ! -t 2 ]; then
    { echo "$summary" >/dev/tty; } 2>/dev/null || true
fi
exit "$status"
