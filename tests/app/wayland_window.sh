#!/usr/bin/env bash
# Starts COMMAND under a headless weston of its own, with no X display, and
# checks that its window appears there as on a Wayland desktop: once with Qt
# choosing its platform itself (QT_QPA_PLATFORM unset, as in a Wayland
# session) and once with QT_QPA_PLATFORM=wayland.  The window counts as
# appeared when the program's own protocol log (WAYLAND_DEBUG) shows the
# surface of the toplevel titled "Form1" committing a buffer and weston then
# putting that surface on its output (wl_surface.enter); it is steady when
# the program still runs a second later.  The window's app_id must be ID: a
# Wayland desktop finds the menu entry ID.desktop, and with it the name and
# icon it shows for the window, by that.  The logs go to SCRATCH_DIR; weston's
# socket goes to a runtime folder of its own under /tmp, since a socket's
# path may not be longer than 107 bytes and SCRATCH_DIR may lie deep.
#
#     wayland_window.sh SCRATCH_DIR ID COMMAND [ARG...]
set -euo pipefail
scratch=$1 id=$2
shift 2
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
XDG_RUNTIME_DIR=$(mktemp -d /tmp/hs.XXXXXX)
export XDG_RUNTIME_DIR
app= weston=
trap 'kill $app $weston 2>/dev/null || true; wait; rm -rf "$XDG_RUNTIME_DIR"' EXIT
unset DISPLAY
socket=wayland-haltestellen
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --no-config \
    --log="$scratch/weston.log" >/dev/null 2>&1 &
weston=$!
for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
    kill -0 "$weston" 2>/dev/null || fail "weston ended at start: $(tail -n 20 "$scratch/weston.log")"
    sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || fail "weston made no socket: $(tail -n 20 "$scratch/weston.log")"

# Follows the client's requests from the toplevel titled Form1 to its
# wl_surface; succeeds once that surface had a buffer attached and the
# compositor sent it enter.
mapped() {
    awk '
        function id(s) { return s + 0 }
        / -> xdg_wm_base@[0-9]+\.get_xdg_surface\(/ { split($0, p, "@"); surface_of[id(p[3])] = id(p[4]) }
        / -> xdg_surface@[0-9]+\.get_toplevel\(/ { split($0, p, "@"); xdg_surface_of[id(p[3])] = id(p[2]) }
        / -> xdg_toplevel@[0-9]+\.set_title\("Form1"\)/ { split($0, p, "@"); window = surface_of[xdg_surface_of[id(p[2])]] }
        window && index($0, " -> wl_surface@" window ".attach(wl_buffer@") { attached = 1 }
        attached && index($0, "] wl_surface@" window ".enter(wl_output@") { found = 1; exit }
        END { exit !found }' "$1"
}

for platform in "" wayland; do
    log=$scratch/protocol${platform:+-$platform}.log
    echo "QT_QPA_PLATFORM=${platform:-(unset)}"
    if [ -n "$platform" ]; then export QT_QPA_PLATFORM=$platform; else unset QT_QPA_PLATFORM; fi
    XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=$socket WAYLAND_DEBUG=client "$@" >"$log" 2>&1 &
    app=$!
    for _ in $(seq 300); do
        kill -0 "$app" 2>/dev/null || fail "the program ended at start: $(grep -v '^\[' "$log" | tail -n 20)"
        mapped "$log" && break
        sleep 0.1
    done
    mapped "$log" || fail "no window titled Form1 appeared on weston"
    sleep 1
    kill -0 "$app" 2>/dev/null || fail "the program ended after its window appeared: $(grep -v '^\[' "$log" | tail -n 20)"
    grep -m1 'set_title("Form1")' "$log"
    grep -m1 '] wl_surface@[0-9]*\.enter(wl_output@' "$log"
    app_id=$(grep -m1 -o 'set_app_id(".*")' "$log") || true
    echo "$app_id"
    [ "$app_id" = "set_app_id(\"$id\")" ] || fail "the window's app_id is not $id"
    kill "$app"
    wait "$app" || true
    app=
done
