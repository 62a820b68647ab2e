#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what a user installs, from a release build directory (default: build):
# the man pages render without a warning, `cmake --install` puts exactly the
# expected files in place, the Debian packages made by CPack (unchunk,
# libunchunk0, libunchunk-dev) hold them and are lintian-clean, the programs
# run from where `dpkg-deb -x` unpacks them, and a C99 program builds against
# the library through pkg-config and find_package(unchunk), shared and static,
# and runs. The machine's own package database is never touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cd "$root"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/unchunk-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "package check: $*" >&2
    exit 1
}

echo "== man pages: rendered with every warning on"
cmake --build "$build" --target man_pages >/dev/null
for page in "$build"/doc/man/*.[15]; do
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "$page: $warnings"
    # Every page's title line names the release it documents.
    grep -q "^\.TH .* \"unchunk $version\" " "$page" || fail "$page: .TH does not name unchunk $version"
done
echo "man pages render cleanly"

# The installed tree, as `cmake --install` and the packages lay it out: files
# and symbolic links, one list per package.
package_files() { # package prefix
    local p=$2 d=$2/share/doc/$1
    case $1 in
    unchunk)
        printf '%s\n' "$p/bin/unchunk" "$p/bin/unchunk-pack" \
            "$d/LICENSE" "$d/README.md" "$d/changelog.gz" "$d/copyright" "$d/format.md" \
            "$p/share/man/man1/unchunk-pack.1.gz" "$p/share/man/man1/unchunk.1.gz" \
            "$p/share/man/man5/unchunk.5.gz"
        ;;
    libunchunk0)
        printf '%s\n' "$p/$libdir/libunchunk.so.$version" "$p/$libdir/libunchunk.so.0" \
            "$d/changelog.gz" "$d/copyright"
        ;;
    libunchunk-dev)
        printf '%s\n' "$p/include/unchunk.h" "$p/$libdir/libunchunk.a" "$p/$libdir/libunchunk.so" \
            "$p/$libdir/pkgconfig/unchunk.pc" "$p/$libdir/cmake/unchunk/unchunk-config.cmake" \
            "$p/$libdir/cmake/unchunk/unchunk-config-version.cmake" \
            "$p/$libdir/cmake/unchunk/unchunk-targets.cmake" \
            "$p/$libdir/cmake/unchunk/unchunk-targets-${build_type,,}.cmake" \
            "$d/changelog.gz" "$d/copyright"
        ;;
    esac
}
packages=(unchunk libunchunk0 libunchunk-dev)
expected_files() { # prefix
    local package
    for package in "${packages[@]}"; do package_files "$package" "$1"; done | sort
}

# Runs the installed programs: the sample archive extracts to the sample tree,
# and a tree packed by the installed packer comes back the same.
exercise() { # bin directory
    local bin=$1 work
    work=$(mktemp -d "$scratch/run.XXXXXX")
    (cd "$work" && "$bin/unchunk" "$root/examples/sample.unchunk" >/dev/null)
    diff -r "$root/examples/tree" "$work" >/dev/null || fail "$bin/unchunk: sample extracts wrongly"
    "$bin/unchunk-pack" "$work.unchunk" "$root/examples/tree"
    mkdir "$work.out"
    (cd "$work.out" && "$bin/unchunk" "$work.unchunk" >/dev/null)
    diff -r "$root/examples/tree" "$work.out" >/dev/null || fail "$bin: round trip differs"
    [ "$("$bin/unchunk-pack" --version)" = "unchunk-pack $version" ] || fail "$bin: wrong --version"
}

# Builds the C99 program of tests/c_api against the library installed under
# a prefix, as its users build theirs, and runs it: through pkg-config, linked
# to the shared library and to the whole static one alone (with only the
# libraries its Libs.private names), and through find_package(unchunk).
c_api() { # prefix
    local prefix=$1 work cflags libs lib
    work=$(mktemp -d "$scratch/c_api.XXXXXX")
    export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
    cflags=$(pkg-config --cflags unchunk)
    libs=$(pkg-config --libs unchunk)
    lib=$(pkg-config --variable=libdir unchunk)
    [ "$(pkg-config --modversion unchunk)" = "$version" ] || fail "unchunk.pc: not version $version"
    # shellcheck disable=SC2086 # the flags are words
    cc -std=c99 -Wall -Wextra -Werror -pedantic $cflags tests/c_api/c_api_test.c $libs -o "$work/shared"
    [[ $(LD_LIBRARY_PATH=$lib ldd "$work/shared") == *"libunchunk.so.0 => $lib/"* ]] ||
        fail "$work/shared: libunchunk.so.0 not found under $lib"
    LD_LIBRARY_PATH=$lib "$work/shared" || fail "the C program linked to $lib/libunchunk.so fails"
    # Every object of the archive, not only those the program calls: each must
    # find what it needs in the archive itself or in Libs.private.
    libs=$(pkg-config --static --libs unchunk)
    # shellcheck disable=SC2086
    cc -std=c99 -Wall -Wextra -Werror -pedantic $cflags tests/c_api/c_api_test.c \
        ${libs/-lunchunk/-Wl,--whole-archive -l:libunchunk.a -Wl,--no-whole-archive} -o "$work/static"
    if [[ $(readelf -d "$work/static") == *libunchunk* ]]; then
        fail "$work/static: linked to the shared library, not to libunchunk.a"
    fi
    "$work/static" || fail "the C program linked to $lib/libunchunk.a fails"
    unset PKG_CONFIG_PATH
    cmake -S tests/c_api -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$work/cmake" >/dev/null
    "$work/cmake/c_api_shared" || fail "the C program built with find_package(unchunk) fails"
    "$work/cmake/c_api_static" || fail "the C program built with unchunk::unchunk_static fails"
}

echo "== cmake --install"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
diff <(find "$scratch/prefix" -type f -o -type l | sort) <(expected_files "$scratch/prefix") ||
    fail "cmake --install: unexpected file list"
exercise "$scratch/prefix/bin"
c_api "$scratch/prefix"
echo "installed tree as expected; a C program builds against it and runs"

echo "== Debian packages"
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
for package in "${packages[@]}"; do
    deb=$build/package/${package}_${version}_amd64.deb
    [ -f "$deb" ] || fail "no package at $deb"
    dpkg-deb --info "$deb"
    for field in Package Version Architecture Maintainer Description Depends; do
        # Read whole before it is looked at: grep -q stops reading at its first
        # match, and dpkg-deb's write into the closed pipe would fail the check.
        value=$(dpkg-deb --field "$deb" "$field")
        [ -n "$value" ] || fail "$package: control field $field is empty"
    done
    case $package in
    libunchunk-dev) expected_depends="libunchunk0 (= $version)" ;;
    *) expected_depends=libc6 ;;
    esac
    [[ $(dpkg-deb --field "$deb" Depends) == *"$expected_depends"* ]] ||
        fail "$package: Depends does not name $expected_depends"
    case $(dpkg-deb --field "$deb" Homepage Description) in
    *example.org* | *example.com*) fail "$package: the control fields hold a placeholder address" ;;
    esac
    dpkg-deb --contents "$deb"
    diff <(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sort) <(package_files "$package" ./usr | sort) ||
        fail "$package holds unexpected files"
    # Debian's own checks of a package: an error fails, and warnings and notes
    # are shown. Root is warned against but harmless here, as lintian only
    # unpacks the package into a directory of its own.
    echo "== lintian $package"
    lintian_status=0
    lintian --fail-on error --display-info "$deb" >"$scratch/lintian.log" 2>&1 || lintian_status=$?
    grep -v '^running with root privileges' "$scratch/lintian.log" || true
    [ "$lintian_status" -eq 0 ] || fail "lintian finds errors in $deb (status $lintian_status)"
    # Its notes on hardening too: each is a flag of cmake/hardening.cmake that
    # stopped reaching the programs or the library.
    if grep -q ': hardening-' "$scratch/lintian.log"; then
        fail "lintian finds $package built without some hardening (cmake/hardening.cmake)"
    fi
    dpkg-deb -x "$deb" "$scratch/deb"
done
# The shared library's package tells dpkg-shlibdeps which package a program
# linked to it depends on.
dpkg-deb --ctrl-tarfile "$build/package/libunchunk0_${version}_amd64.deb" | tar -xf - -C "$scratch" ./shlibs
[ "$(cat "$scratch/shlibs")" = "libunchunk 0 libunchunk0 (>= $version)" ] ||
    fail "libunchunk0: no shlibs line for libunchunk.so.0"
exercise "$scratch/deb/usr/bin"
c_api "$scratch/deb/usr"
echo "packages ${packages[*]} check out"
