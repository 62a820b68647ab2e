#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs whatever build or test dependency is missing (scripts/install-deps.sh),
# then runs the stages named, in this order whatever the order named; with no
# name, all of them:
#
#   checks   the C++ sources' formatting, the shell scripts, the licence lines
#   release  the optimised build with warnings as errors, and its tests
#   package  the man pages, cmake --install and the Debian package (scripts/package.sh)
#   asan     the same suite under AddressSanitizer and UBSan
#   windows  the Windows build's tests under Wine (scripts/windows.sh)
#   fuzz     a bounded run of each fuzz target on its seeds (fuzz/run.sh)
#
#   scripts/test.sh                 every stage
#   scripts/test.sh release asan    those two only
#
# package and windows use the optimised build in build/: named without
# release, they have it configured and built first, without its tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

stages=(checks release package asan windows fuzz)

usage() {
    echo "usage: scripts/test.sh [STAGE...], where STAGE is one of: ${stages[*]} (none: all)" >&2
    exit 2
}

declare -A wanted=()
if [ $# -eq 0 ]; then
    for stage in "${stages[@]}"; do wanted[$stage]=1; done
else
    for name in "$@"; do
        case " ${stages[*]} " in
        *" $name "*) wanted[$name]=1 ;;
        *) usage ;;
        esac
    done
fi

scripts/install-deps.sh

jobs=$(nproc)
configure() { # dir, extra cmake arguments
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
}

release_built=false
build_release() {
    if [ "$release_built" = true ]; then
        return
    fi
    configure build -DCMAKE_BUILD_TYPE=Release -DUNCHUNK_TESTS=ON -DUNCHUNK_BENCH=ON -DUNCHUNK_WERROR=ON
    cmake --build build
    release_built=true
}

stage_checks() {
    echo "== source checks: formatting and shell scripts"
    # Only the folders that exist: a folder on its way in is checked once it
    # is there.
    local folders=() folder
    for folder in common cli compress decompress extract host pack lib tests bench fuzz; do
        if [ -d "$folder" ]; then
            folders+=("$folder")
        fi
    done
    local cxx_sources shell_scripts unlicensed
    mapfile -t cxx_sources < <(find "${folders[@]}" -name '*.cpp' -o -name '*.h' -o -name '*.c' | sort)
    clang-format --dry-run -Werror "${cxx_sources[@]}"
    mapfile -t shell_scripts < <(find scripts fuzz bench examples .ci -name '*.sh' -o -path .ci/run | sort)
    shellcheck "${shell_scripts[@]}"
    mapfile -t unlicensed < <(grep -L 'SPDX-License-Identifier: MIT' "${cxx_sources[@]}" "${shell_scripts[@]}" \
        CMakeLists.txt ./*/CMakeLists.txt cmake/*.cmake tests/*/CMakeLists.txt bench/*.py)
    if [ ${#unlicensed[@]} -gt 0 ]; then
        echo "no SPDX licence line in: ${unlicensed[*]}" >&2
        exit 1
    fi
    echo "formatting, licence lines and shell checks pass"
}

stage_release() {
    echo "== optimised build"
    build_release
    ctest --test-dir build --output-on-failure -j "$jobs"
}

stage_package() {
    echo "== installation: man pages, cmake --install, the Debian package"
    build_release
    scripts/package.sh build
}

stage_asan() {
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
    configure build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUNCHUNK_TESTS=ON -DUNCHUNK_SANITIZE=ON -DUNCHUNK_WERROR=ON
    cmake --build build-asan
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j "$jobs"
}

stage_windows() {
    echo "== Windows: the MinGW-w64 build, its tests under Wine"
    build_release
    scripts/windows.sh
}

stage_fuzz() {
    echo "== fuzz targets: a bounded run of each on its seeds (FUZZ_SECONDS each, default 60)"
    fuzz/run.sh
}

for stage in "${stages[@]}"; do
    if [ -n "${wanted[$stage]:-}" ]; then
        "stage_$stage"
    fi
done
