#!/bin/sh
# The stop data's headers, as the window and the tool include them: each
# compiles with stopdata/ alone on the include path and brings in none of
# the system's file headers, which stay inside the stop data.
#
#     headers_alone.sh CXX STOPDATA_DIR
set -u
cxx=$1 dir=$2
failed=0
for header in "$dir"/*.h; do
    # systemfile.h is the stop data's own, between its shared and system parts.
    [ "$(basename "$header")" = systemfile.h ] && continue
    if ! deps=$("$cxx" -std=c++20 -I"$dir" -M -x c++ "$header" 2>&1); then
        echo "$header does not compile alone:"; echo "$deps"; failed=1; continue
    fi
    found=$(printf '%s\n' "$deps" | tr ' ' '\n' | grep -E '/(sys/stat|fcntl|unistd|sys/resource|windows)\.h$')
    if [ -n "$found" ]; then
        echo "$header brings in:"; echo "$found"; failed=1
    fi
done
[ $failed -eq 0 ] && echo "every header of $dir stands alone"
exit $failed
