#!/usr/bin/env bash
# How long scripts/windows takes: a brand-new minimal Debian 12
# (debootstrap --variant=minbase), a clone of this repository in it, and
# scripts/windows run in a chroot twice, cold (nothing installed, no Qt for
# Windows in its cache) and warm (the same root again).  Prints the wall
# time of each run and the sizes of the zip and the setup; the logs stay in
# WORK.  Runs as root; needs debootstrap and Debian's package mirror.
#
#     benchmarks/windows_run.sh WORK [MINBASE_ROOT]
#
# With MINBASE_ROOT, a copy of that untouched debootstrap root is used
# instead of a new one (a new debootstrap takes minutes and is not counted).
set -euo pipefail
work=$1
source "$(dirname "$0")/freshroot.sh"
fresh_root "$@"

mounted=()
cleanup() {
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}"; done
}
trap cleanup EXIT
for dir in proc sys dev; do
    mount --bind "/$dir" "$root/$dir"
    mounted+=("$root/$dir")
done

for run in cold warm; do
    start=$(date +%s)
    chroot "$root" env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 /root/haltestellen/scripts/windows >"$work/$run.log" 2>&1 ||
        { tail -n 40 "$work/$run.log" >&2; echo "scripts/windows failed ($run)" >&2; exit 1; }
    echo "$run: $(($(date +%s) - start)) s"
done
ls -l "$root/root/haltestellen/dist"
