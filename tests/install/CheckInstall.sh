#!/usr/bin/env bash
# CheckInstall.sh - the installed package works from another project.
#
#   CheckInstall.sh BUILD-DIR CXX-COMPILER
#
# Installs the build into a new temporary prefix (outside the build tree, so that nothing of the
# build tree is found), has the installed mwtool build the example database with the installed
# SQLite adaptor, then builds the installed example program twice, with find_package(MWAccess)
# and with pkg-config (linked with the rpath the README shows), and runs both on that database:
# each prints the employees it fetched and the department it inserted, renamed and deleted.
set -euo pipefail
build=$1
compiler=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
fail() { echo "CheckInstall: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log"; fail "install failed"; }
for file in bin/mwtool lib/libMWAccess.so include/MWAccess/model/MWModel.h lib/cmake/MWAccess/MWAccessConfig.cmake \
            lib/pkgconfig/MWAccess.pc TarnLibrary/Frameworks/SQLiteMWAdaptor.framework/SQLiteMWAdaptor.so \
            TarnLibrary/Frameworks/SQLiteMWAdaptor.framework/Resources/Info-Linux.plist \
            share/MWAccess/examples/Company.mwmodeld/index.mwmodeld; do
    [ -e "$prefix/$file" ] || fail "the install has no $file"
done
[ -z "$(find "$prefix/include" -path '*/internal/*' -print -quit)" ] || fail "the install holds internal headers"
# Versioned libraries: the link name leads to the file the SONAME names.
for library in Plinth MWControl MWAccess; do
    soname=$(objdump -p "$prefix/lib/lib$library.so" | awk '$1 == "SONAME" { print $2 }')
    [[ "$soname" =~ ^lib$library\.so\.[0-9]+\.[0-9]+$ ]] || fail "lib$library.so has the SONAME \"$soname\""
    [ -e "$prefix/lib/$soname" ] || fail "the install has no $soname"
done

"$prefix/bin/mwtool" demo "$scratch/company" >"$scratch/demo.log" 2>&1 || { cat "$scratch/demo.log"; fail "the installed mwtool demo failed"; }
model=$scratch/company/Company.mwmodeld

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$prefix/share/MWAccess/examples" -B "$scratch/example" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" \
      "${launcher[@]}" -DCMAKE_PREFIX_PATH="$prefix" >"$scratch/configure.log" || { cat "$scratch/configure.log"; fail "configuring the example failed"; }
cmake --build "$scratch/example" >"$scratch/build.log" || { cat "$scratch/build.log"; fail "building the example failed"; }

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# As the README builds it: the library directory from pkg-config, as the program's rpath.
# shellcheck disable=SC2046
"$compiler" $(pkg-config --cflags MWAccess) "$prefix/share/MWAccess/examples/company.cpp" -o "$scratch/company-pc" \
    $(pkg-config --libs MWAccess) -Wl,-rpath,"$(pkg-config --variable=libdir MWAccess)" ||
    fail "building the example with pkg-config failed"

for program in "$scratch/example/company" "$scratch/company-pc"; do
    output=$("$program" "$model") || fail "$program failed: $output"
    lines=$(grep -c ', Research: ' <<<"$output" || true)
    [ "$lines" -gt 0 ] || fail "$program printed no employee of Research: $output"
    writes=$(grep -v ', Research: ' <<<"$output" | sed 's/Department [0-9]*$/Department N/')
    [ "$writes" = $'inserted Department N\nrenamed it to Legal Affairs\ndeleted it: 0 rows left' ] ||
        fail "$program did not insert, rename and delete a department: $output"
done
# The Java bindings, when the build has them: the Java example runs against the installed jar
# and libraries, launched from its source.
if [ -e "$build/java/tarn.jar" ]; then
    for file in share/java/tarn.jar lib/libTrestle.so lib/libMWControlJava.so lib/libMWAccessJava.so; do
        [ -e "$prefix/$file" ] || fail "the install has no $file"
    done
    java_output=$(java -Djava.library.path="$prefix/lib" -cp "$prefix/share/java/tarn.jar" \
        "$prefix/share/MWAccess/examples/java/CompanyRecords.java" "$prefix/share/MWAccess/examples/Company.mwmodeld" 2>&1) \
        || fail "the Java example failed: $java_output"
    [ "$java_output" = $'Grace Hopper: 15100.00\nAda Lovelace: 12000.00' ] || fail "the Java example printed: $java_output"
fi
echo "installed into $prefix; the example printed $lines employees"
