#!/usr/bin/env bash
# The Windows setup under Wine, as a user meets it: installed silently into a
# new Wine prefix, the program started from its Start-menu entry on a virtual
# screen, its window "Form1" read back in German, the example loaded through
# the menu and saved byte for byte the same, both file dialogs first in the
# user's documents folder, haltestellen-datei.exe writing the same CSV as the
# Linux tool and the same records from a timetable feed, also brought up to
# date from it with the texts kept, and the uninstaller
# leaving nothing behind.
# Leaves a screenshot of the window with the example's first record.
#
#     tests/windows/installed_program.sh SETUP.exe LINUX_TOOL FEED.zip SCREENSHOT.png
#
# WINEPREFIX names a prepared Wine prefix, which is copied, not changed.
set -euo pipefail
setup=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
linux_tool=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
feed=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
screenshot=$4
example=$(cd "$(dirname "$0")/../.." && pwd)/examples/haltestellen.dat

work=$(mktemp -d)
xvfb=
cleanup() {
    WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cp -a "$WINEPREFIX" "$work/prefix"
export WINEPREFIX=$work/prefix WINEDEBUG=-all
drive=$WINEPREFIX/drive_c
folder="$drive/Program Files/Haltestellen"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display")

# Waits up to 60 s for a command to succeed.
await() {
    for _ in $(seq 300); do "$@" >/dev/null 2>&1 && return 0; sleep 0.2; done
    return 1
}

# Installing: the folder, the Start-menu entry and the uninstaller's entry.
wine "$setup" /S
[ -f "$folder/haltestellen.exe" ] || fail "the setup installed no haltestellen.exe"
for file in haltestellen-datei.exe Qt6Widgets.dll libzip.dll plugins/platforms/qwindows.dll translations/qtbase_de.qm \
    Beispiel/haltestellen.dat LICENSE.txt uninstall.exe; do
    [ -f "$folder/$file" ] || fail "$file is not installed"
done
[ -f "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Haltestellen.lnk" ] || fail "no Start-menu entry"
# The program's icon and version information, as Explorer shows them.
resources=$(x86_64-w64-mingw32-windres -i "$folder/haltestellen.exe" -O rc)
grep -q RT_GROUP_ICON <<<"$resources" || fail "haltestellen.exe has no icon"
grep -q '"FileVersion", "1.0.0"' <<<"$resources" || fail "haltestellen.exe has no version information"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Haltestellen' /v DisplayVersion |
    grep -q '1\.0\.0' || fail "no uninstall entry"

# The text of a registry value: reg_value KEY NAME.
reg_value() { wine reg query "$1" /v "$2" | tr -d '\r' | sed -n 's/.*REG_[A-Z_]* *//p'; }

# The user's documents folder, as the shell names it, and the example in it.
documents_win=$(reg_value 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' Personal) || true
documents=$(winepath -u "$documents_win")
[ -d "$documents" ] || fail "no documents folder: $documents_win"
cp "$example" "$documents/beispiel.dat"

# The window, in German: read off the screen as a person would.  Started
# from the Start-menu entry, whose "Start in" is the program's own folder.
wine start 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Haltestellen.lnk' >"$work/program.log" 2>&1
await xdotool search --onlyvisible --name '^Form1$' || fail "no window Form1"
window=$(xdotool search --onlyvisible --name '^Form1$' | head -n1)
sleep 2
# Reads the window's text, enlarged so that the small font is read well:
# once in grey, once in black and white, which takes the frames of the text
# fields away from their text.
read_window() {
    import -window "$window" "$work/window.png"
    for colours in "-colorspace Gray" "-colorspace Gray -threshold 70%"; do
        # shellcheck disable=SC2086
        convert "$work/window.png" $colours -resize 300% "$work/large.png"
        tesseract "$work/large.png" - -l deu 2>/dev/null
    done
}
text=$(read_window)
for caption in Datei Haltestelle Stadtteil Werbung Navigator Straßenbahn Ändern "Neuer Datensatz" Löschen Suchen Sortieren; do
    grep -qF "$caption" <<<"$text" || fail "caption \"$caption\" not on the screen; read: $text"
done

# Loads the example through the menu: Alt+D, L, the name typed into the dialog.
choose_file() {
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    xdotool key --window "$window" alt+d
    sleep 0.5
    xdotool key "$1"
    await xdotool search --onlyvisible --name "$2" || fail "no dialog \"$2\""
    sleep 1
    xdotool type --delay 20 "$3"
    xdotool key Return
    await sh -c "! xdotool search --onlyvisible --name '$2'" || fail "the dialog \"$2\" stays open"
    sleep 1
}
# A bare name: the first dialog opens in the documents folder, not in the
# program's folder, where a user may not write.
choose_file l Öffnen beispiel.dat
import -window "$window" "$screenshot"
# One text field, by its place in the window (below the menu bar), read as
# one line.
read_field() {
    convert "$screenshot" -crop "$1" +repage -colorspace Gray -resize 400% "$work/field.png"
    tesseract "$work/field.png" - -l deu --psm 7 2>/dev/null
}
name=$(read_field 400x15+100+23)
advertising=$(read_field 400x15+100+95)
[ "$name" = Hauptbahnhof ] || fail "the example's first record is not shown; its name reads \"$name\""
grep -qF "Bäckerei Müller" <<<"$advertising" || fail "its advertising reads \"$advertising\""

choose_file s Speichern kopie.dat
await test -f "$documents/kopie.dat" || fail "nothing saved in the documents folder"
cmp "$documents/kopie.dat" "$example" || fail "the saved file differs from the example"

# The tool writes the same CSV as on Linux, to a file and to standard output,
# and reads it back into the same records.
"$linux_tool" export "$example" "$work/linux.csv" >/dev/null
tool() { (cd "$folder" && wine ./haltestellen-datei.exe "$@"); }
tool export 'Beispiel\haltestellen.dat' 'C:\export.csv' >/dev/null
cmp "$drive/export.csv" "$work/linux.csv" || fail "export to a file differs from Linux"
tool export 'Beispiel\haltestellen.dat' >"$work/stdout.csv"
cmp "$work/stdout.csv" "$work/linux.csv" || fail "export to standard output differs from Linux"
tool import 'C:\export.csv' 'C:\import.dat' >/dev/null
cmp "$drive/import.dat" "$example" || fail "the imported records differ from the example"
# File names in any script reach the tool whole.
tool export 'Beispiel\haltestellen.dat' 'C:\Übersicht ä€ č.csv' >/dev/null
cmp "$drive/Übersicht ä€ č.csv" "$work/linux.csv" || fail "export to a name with umlauts, € and č differs"
[ "$(tool pruefen 'Beispiel\haltestellen.dat' | tr -d '\r')" = "$("$linux_tool" pruefen "$example")" ] ||
    fail "pruefen reports differently from Linux"

# A timetable feed's zip, read through libzip.dll, gives the same records
# as on Linux, to a file and to standard output, with the same notes on
# its lines (but the confirmation, which names the target); its folder's
# name is not ASCII.
gtfs=(gtfs --ort-aus-namen --kuerzen)
"$linux_tool" "${gtfs[@]}" "$feed" "$work/linux.dat" >/dev/null 2>"$work/linux-notes.txt" ||
    fail "the Linux tool's gtfs ends with $?: $(cat "$work/linux-notes.txt")"
mkdir "$drive/Fahrpläne"
cp "$feed" "$drive/Fahrpläne/"
feed_win="C:\\Fahrpläne\\$(basename "$feed")"
tool "${gtfs[@]}" "$feed_win" 'C:\gtfs.dat' >/dev/null 2>"$work/notes.txt" || fail "gtfs ends with $?: $(cat "$work/notes.txt")"
cmp "$drive/gtfs.dat" "$work/linux.dat" || fail "gtfs writes other records than on Linux"
tool "${gtfs[@]}" "$feed_win" - >"$work/gtfs-stdout.dat" 2>/dev/null
cmp "$work/gtfs-stdout.dat" "$work/linux.dat" || fail "gtfs to standard output differs from Linux"
[ "$(tr -d '\r' <"$work/notes.txt" | grep -v ' geschrieben\.$')" = "$(grep -v ' geschrieben\.$' "$work/linux-notes.txt")" ] ||
    fail "gtfs notes differently from Linux: $(diff "$work/linux-notes.txt" "$work/notes.txt")"
# gtfs --aktualisieren brings such a file up to date as on Linux: the
# Werbung typed into its first record stays, and so does a record of one's
# own, told with the file's Windows name.
{
    "$linux_tool" export "$work/linux.dat" | sed '2s/;;Straßenbahn/;Bäckerei Müller;Straßenbahn/'
    printf 'Eigener Halt;;99;0;0;0;0;0;0;0;0;0;Privat;Bus\r\n'
} | "$linux_tool" import - "$work/typed.dat" 2>/dev/null
cp "$work/typed.dat" "$work/linux-refreshed.dat"
"$linux_tool" "${gtfs[@]}" --aktualisieren "$feed" "$work/linux-refreshed.dat" 2>"$work/linux-refresh.txt" ||
    fail "the Linux tool's gtfs --aktualisieren ends with $?: $(cat "$work/linux-refresh.txt")"
"$linux_tool" export "$work/linux-refreshed.dat" >"$work/linux-refreshed.csv"
grep -q ';Bäckerei Müller;' "$work/linux-refreshed.csv" && grep -q '^Eigener Halt;;99;.*;Privat;Bus' "$work/linux-refreshed.csv" ||
    fail "the Linux tool's gtfs --aktualisieren loses a text"
cp "$work/typed.dat" "$drive/aktuell.dat"
tool "${gtfs[@]}" --aktualisieren "$feed_win" 'C:\aktuell.dat' 2>"$work/refresh.txt" ||
    fail "gtfs --aktualisieren ends with $?: $(cat "$work/refresh.txt")"
cmp "$drive/aktuell.dat" "$work/linux-refreshed.dat" || fail "gtfs --aktualisieren writes other records than on Linux"
[ "$(tr -d '\r' <"$work/refresh.txt")" = "$(sed "s|$work/linux-refreshed.dat|C:\\\\aktuell.dat|g" "$work/linux-refresh.txt")" ] ||
    fail "gtfs --aktualisieren tells differently from Linux: $(cat "$work/refresh.txt")"

# Uninstalling removes the programs, the entry and the folder.  The
# uninstaller goes on in a copy of itself, so its end is waited for.
xdotool key --window "$window" alt+F4 || true
timeout 30 wineserver -w || fail "the program does not end on Alt+F4"
wine "$folder/uninstall.exe" /S
await sh -c "[ ! -e \"$folder\" ]" || fail "the folder is left: $(ls -R "$folder")"
[ ! -e "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Haltestellen.lnk" ] || fail "the Start-menu entry is left"
! wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Haltestellen' >/dev/null 2>&1 ||
    fail "the uninstall entry is left"
# Qt's shared settings stay, as other Qt programs use them too; its file
# dialog noted there the folder it was last in, the documents folder.
last=$(reg_value 'HKCU\Software\QtProject\OrganizationDefaults\FileDialog' lastVisited) || true
[ "$last" = "file:///${documents_win//\\//}" ] ||
    fail "Qt's shared settings are gone, or its file dialog was last elsewhere: \"$last\""
echo "installed program under Wine: passed"
