# Sourced by the first-run benchmarks: makes WORK/root a brand-new minimal
# Debian 12 (debootstrap --variant=minbase), or a copy of the untouched root
# MINBASE_ROOT when given (a new debootstrap takes minutes and is not
# counted), with a clone of this repository in /root/haltestellen.  Sets
# root.
#
#     fresh_root WORK [MINBASE_ROOT]
fresh_root() {
    local work=$1 base=${2:-} source mirror
    source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    mirror=$(sed -n 's/^URIs: *\(http[^ ]*debian\)$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n1)
    mirror=${mirror:-http://deb.debian.org/debian}
    mkdir "$work"
    root=$work/root
    if [ -n "$base" ]; then
        cp -a "$base" "$root"
    else
        debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log"
    fi
    git clone -q "$source" "$root/root/haltestellen"
}
