#!/usr/bin/env bash
# CheckInternalHeaders.sh - a program outside a library cannot include the library's internal headers.
#
#   CheckInternalHeaders.sh COMPILER SOURCE_DIR
#
# Compiles each internal header (platform/*/internal, model/internal) alone, as a consumer
# would: with the public include folders and without the library's MW_INSIDE_ definition. Each
# must stop with "<folder>/internal/<file> is internal to <library>". Lists the headers that do
# not, and fails if any.
set -euo pipefail
compiler=$1
root=$2

failed=0
checked=0
for header in "$root"/platform/*/internal/*.h "$root"/model/internal/*.h; do
    [ -e "$header" ] || continue
    name=${header#"$root"/}
    name=${name#platform/}
    checked=$((checked + 1))
    output=$(echo "#include \"$name\"" | "$compiler" -std=c++20 -fsyntax-only -Wfatal-errors \
        -I"$root/platform" -I"$root" -x c++ - 2>&1 || true)
    if ! grep -q "$name is internal to" <<<"$output"; then
        echo "$name can be included from outside its library"
        failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "$checked internal headers refuse to be included from outside their library"
exit $failed
