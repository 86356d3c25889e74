#!/usr/bin/env bash
# CheckExportedInternals.sh - a library exports an internal:: symbol only for another library.
#
#   CheckExportedInternals.sh LIBRARY... [-- BUNDLE...]
#
# For every internal:: symbol in the dynamic symbol table of each LIBRARY, another LIBRARY or a
# BUNDLE must use it (list it as undefined). Lists each symbol that none uses, and fails if any.
set -euo pipefail

libraries=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do libraries+=("$1"); shift; done
[ $# -gt 0 ] && shift
bundles=("$@")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

unused=0
for library in "${libraries[@]}"; do
    # What the others use, by mangled name.
    for other in "${libraries[@]}" "${bundles[@]}"; do
        [ "$other" = "$library" ] || nm -D --undefined-only "$other" | awk '{ print $NF }'
    done | sort -u >"$scratch/used"
    # The internal:: symbols the library exports, mangled and demangled.
    nm -D --defined-only "$library" | awk '{ print $NF }' | sort -u >"$scratch/exported"
    c++filt <"$scratch/exported" | paste "$scratch/exported" - | awk -F'\t' '$2 ~ /internal::/ { print $1 }' \
        >"$scratch/internal"
    comm -23 "$scratch/internal" "$scratch/used" >"$scratch/unused"
    count=$(wc -l <"$scratch/internal")
    if [ -s "$scratch/unused" ]; then
        echo "$(basename "$library") exports internal symbols that no other library or bundle uses:"
        c++filt <"$scratch/unused" | sed 's/^/    /'
        unused=1
    else
        echo "$(basename "$library"): $count internal symbols exported, each used by another library or bundle"
    fi
done
exit $unused
