#!/usr/bin/env bash
# Makes the Windows setup from an installed folder with NSIS: the setup
# installs every file of the folder, and its uninstaller removes exactly
# those.
#
#     packaging/windows/make-setup.sh FOLDER VERSION SETUP.exe
set -euo pipefail
stage=$(cd "$1" && pwd) version=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
lists=$(mktemp -d)
trap 'rm -rf "$lists"' EXIT

windows_path() { local p=${1#.}; p=${p#/}; echo "\$INSTDIR${p:+\\${p//\//\\}}"; }
cd "$stage"
while IFS= read -r dir; do
    echo "SetOutPath \"$(windows_path "$dir")\""
    find "$dir" -mindepth 1 -maxdepth 1 -type f | LC_ALL=C sort | while IFS= read -r file; do
        echo "File \"$stage/${file#./}\""
    done
done < <(find . -type d | LC_ALL=C sort) >"$lists/install.nsh"
{
    find . -type f | LC_ALL=C sort | while IFS= read -r file; do echo "Delete \"$(windows_path "$file")\""; done
    # The deepest folders first, so that each is empty when it is removed.
    find . -mindepth 1 -type d | LC_ALL=C sort -r | while IFS= read -r dir; do echo "RMDir \"$(windows_path "$dir")\""; done
} >"$lists/uninstall.nsh"
cd - >/dev/null

makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DLISTS="$lists" -DSIZE_KB="$(du -sk "$stage" | cut -f1)" \
    -DOUTFILE="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")" "$here/haltestellen.nsi"
