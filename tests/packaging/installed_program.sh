#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop sees:
# the files, the menu entry and AppStream data as their validators judge
# them, and the installed program's window on a virtual X server, found by
# its caption, with the window class the menu entry names and its icon;
# then the same program's window on a headless Wayland compositor without X.
#
#     installed_program.sh BUILD_DIR SOURCE_DIR ID SCRATCH_DIR
set -euo pipefail
build=$1 source=$2 id=$3 scratch=$4
. "$(dirname "$0")/expected_files.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
expect_files "$scratch/prefix" "$scratch/prefix" "$source" "$id" ""

desktop-file-validate "$scratch/prefix/share/applications/$id.desktop" \
    || fail "desktop-file-validate rejects the menu entry"
appstreamcli validate --no-net "$scratch/prefix/share/metainfo/$id.metainfo.xml" \
    || fail "appstreamcli rejects the AppStream data"

# What the menu takes from the entry must be there.
entry() { sed -n "s/^$1=//p" "$scratch/prefix/share/applications/$id.desktop"; }
exec_line=$(entry Exec) icon_name=$(entry Icon) wm_class=$(entry StartupWMClass)
[ -x "$scratch/prefix/bin/$exec_line" ] || fail "Exec=$exec_line is not an installed program"
for dir in scalable/apps 48x48/apps 128x128/apps 256x256/apps; do
    compgen -G "$scratch/prefix/share/icons/hicolor/$dir/$icon_name.*" >/dev/null \
        || fail "Icon=$icon_name is not in share/icons/hicolor/$dir"
done

# Xvfb picks a free display and writes its number to fd 3 when it is ready.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
app=
trap 'kill $app $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.1
done
[ -s "$scratch/display" ] || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
export DISPLAY=:$(cat "$scratch/display")

# The program starts as the menu starts it, with the entry's Exec line.  In
# the sanitizer build one check is turned off for it: Qt's X11 plugin has
# libxkbcommon-x11 copy counted, unterminated atom names with strndup, which
# is correct but which strict_string_checks reports as an overflow.
asan_options=${ASAN_OPTIONS:-}
PATH=$scratch/prefix/bin:$PATH QT_QPA_PLATFORM=xcb \
    ASAN_OPTIONS=${asan_options//strict_string_checks=1/strict_string_checks=0} $exec_line >"$scratch/app.log" 2>&1 &
app=$!
class=
for _ in $(seq 300); do
    kill -0 "$app" 2>/dev/null || fail "the program ended at start: $(tail -n 20 "$scratch/app.log")"
    class=$(xprop -name Form1 WM_CLASS 2>/dev/null) && break
    sleep 0.1
done
[ -n "$class" ] || fail "no window with the caption Form1 appeared"
echo "$class"
# The desktop matches window and entry by the window's class (the second
# string) and the entry's StartupWMClass.
[ "$class" = "WM_CLASS(STRING) = \"haltestellen\", \"$wm_class\"" ] \
    || fail "the window's class is not the entry's StartupWMClass=$wm_class"
icon=$(xprop -name Form1 _NET_WM_ICON | head -n 1)
echo "$icon"
[[ $icon == "_NET_WM_ICON(CARDINAL) ="*"Icon (48 x 48):" ]] \
    || fail "the window does not carry the 48-pixel icon built into the program"

# A Wayland session without X: the window appears all the same.
kill "$app" "$xvfb"
PATH=$scratch/prefix/bin:$PATH "$source/tests/app/wayland_window.sh" "$scratch/wayland" "$id" $exec_line
