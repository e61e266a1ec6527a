#!/usr/bin/env bash
# Makes the Debian package with CPack, as scripts/package does, and checks
# it: lintian finds no error, the files under /usr, the stripped program,
# the gzipped manual page and changelog (whose latest entry is this
# version), and the dependencies a system without recommended packages
# needs to start the program.
#
#     debian_package.sh BUILD_DIR SOURCE_DIR ID VERSION SCRATCH_DIR
set -euo pipefail
build=$1 source=$2 id=$3 version=$4 scratch=$5
. "$(dirname "$0")/expected_files.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
cpack --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" \
    || fail "cpack: $(cat "$scratch/cpack.log")"
deb=$scratch/haltestellen_${version}_amd64.deb
[ -f "$deb" ] || fail "cpack made no $deb"

lintian --fail-on error "$deb" || fail "lintian reports errors"

dpkg-deb -x "$deb" "$scratch/root"
expect_files "$scratch/root/usr" /usr "$source" "$id" .gz
[ "$(ls -A "$scratch/root")" = usr ] \
    || fail "the package puts files outside /usr"
! readelf -S "$scratch/root/usr/bin/haltestellen" | grep -q '\.debug_' \
    || fail "the program in the package is not stripped"
zcat "$scratch/root/usr/share/doc/haltestellen/changelog.gz" >"$scratch/changelog"
[ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)" = "$version" ] \
    || fail "the changelog's latest entry is not version $version"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins qt6-wayland qt6-translations-l10n fonts-liberation2; do
    [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends does not name $package"
done
