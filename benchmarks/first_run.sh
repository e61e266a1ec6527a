#!/usr/bin/env bash
# How long a newcomer waits for the window: a brand-new minimal Debian 12
# (debootstrap --variant=minbase), a clone of this repository in it, and
# scripts/run started in a chroot with the socket of a virtual X server bound
# in; the wall time from the start of scripts/run until the window "Form1"
# is viewable on that X server.  Prints the seconds, when the package
# installation ended and the CPU time of it all (on a busy machine the wall
# time includes the waits for a core); leaves the root in WORK/root for more
# (e.g. scripts/test) until WORK is removed.  Runs as root; needs debootstrap,
# Xvfb, xwininfo and Debian's package mirror.
#
#     benchmarks/first_run.sh WORK [MINBASE_ROOT]
#
# With MINBASE_ROOT, a copy of that untouched debootstrap root is used
# instead of a new one (a new debootstrap takes minutes and is not counted).
set -euo pipefail
work=$1
source "$(dirname "$0")/freshroot.sh"
fresh_root "$@"

xvfb= app=
mounted=()
cleanup() {
    [ -z "$app" ] || kill "$app" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}"; done
}
trap cleanup EXIT
for dir in proc sys dev tmp/.X11-unix; do
    mkdir -p "$root/$dir"
    mount --bind "/$dir" "$root/$dir"
    mounted+=("$root/$dir")
done

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -n1 "$work/display")

start=$(date +%s.%N)
chroot "$root" env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 DISPLAY="$display" /root/haltestellen/scripts/run >"$work/run.log" 2>&1 &
app=$!
until xwininfo -display "$display" -name Form1 2>/dev/null | grep -q IsViewable; do
    kill -0 "$app" 2>/dev/null || { tail -n 30 "$work/run.log" >&2; echo "scripts/run ended without a window" >&2; exit 1; }
    sleep 0.2
done
end=$(date +%s.%N)
# apt-get's log says when the installation ended, to the second.
installed=$(date -d "$(sed -n 's/^End-Date: //p' "$root/var/log/apt/history.log" | tail -n1)" +%s)
seconds() { printf '%.0f' "$(echo "$1 - $start" | bc)"; }
# scripts/run ends in an exec of the program, which keeps the CPU time of
# every process it waited for: apt-get, dpkg, cmake, the compiler.
cpu=$(awk -v tck="$(getconf CLK_TCK)" '{ printf "%.0f", ($14 + $15 + $16 + $17) / tck }' "/proc/$app/stat")
echo "Window after $(seconds "$end") s; packages installed after $(seconds "$installed") s;" \
    "CPU time $cpu s; load average $(cut -d' ' -f1-3 /proc/loadavg)"
grep -E '^(Fetched|Need to get|After this operation)' "$work/run.log"
