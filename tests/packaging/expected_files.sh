# Sourced by the packaging tests.  expect_files ROOT PREFIX SOURCE ID GZ
# checks that ROOT, the files of an install into PREFIX, holds exactly the
# program's files, the manual pages and the changelog with the suffix GZ
# (empty or .gz); that each PNG icon has its size; and that the example file
# is the repository's and the manual page names it where it is installed.

expect_files() {
    local root=$1 prefix=$2 source=$3 id=$4 gz=$5
    local expected=(
        bin/haltestellen
        bin/haltestellen-datei
        share/applications/$id.desktop
        share/bash-completion/completions/haltestellen-datei
        share/doc/haltestellen/changelog$gz
        share/doc/haltestellen/copyright
        share/haltestellen/examples/haltestellen.dat
        share/icons/hicolor/128x128/apps/$id.png
        share/icons/hicolor/256x256/apps/$id.png
        share/icons/hicolor/48x48/apps/$id.png
        share/icons/hicolor/scalable/apps/$id.svg
        share/man/man1/haltestellen-datei.1$gz
        share/man/man1/haltestellen.1$gz
        share/metainfo/$id.metainfo.xml
    )
    diff -u <(printf '%s\n' "${expected[@]}") <(cd "$root" && find . -type f -printf '%P\n' | LC_ALL=C sort) \
        || fail "the installed files differ from the list (- expected, + found)"
    [ -x "$root/bin/haltestellen" ] || fail "bin/haltestellen is not executable"
    for size in 48 128 256; do
        local png=$root/share/icons/hicolor/${size}x$size/apps/$id.png
        [ "$(identify -format '%m %wx%h' "$png")" = "PNG ${size}x$size" ] \
            || fail "$png is not a PNG of ${size}x$size pixels"
    done
    cmp "$source/examples/haltestellen.dat" "$root/share/haltestellen/examples/haltestellen.dat" \
        || fail "the installed example file is not examples/haltestellen.dat"
    local cat=cat
    [ -z "$gz" ] || cat=zcat
    $cat "$root/share/man/man1/haltestellen.1$gz" | grep -qxF ".I $prefix/share/haltestellen/examples/haltestellen.dat" \
        || fail "the manual page does not name the example file at $prefix/share/haltestellen/examples"
    # Both manual pages alike: dated and versioned, and German words not
    # split by English hyphenation.
    for page in haltestellen haltestellen-datei; do
        $cat "$root/share/man/man1/$page.1$gz" | grep -qE '^\.TH [^ ]+ 1 "[0-9]{4}-[0-9]{2}-[0-9]{2}" "Haltestellen [0-9]+\.[0-9]+\.[0-9]+" ' \
            || fail "the .TH line of $page.1 lacks the date or the version"
        $cat "$root/share/man/man1/$page.1$gz" | grep -qx '\.nh' || fail "$page.1 lacks .nh"
    done
}

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
