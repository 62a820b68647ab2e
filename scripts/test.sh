#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs whatever build or test dependency is missing, checks the sources'
# formatting and the shell scripts, builds, and runs every test: the optimised
# build, the same suite under AddressSanitizer and UBSan, the Windows build's
# tests under Wine, and a bounded run of each fuzz target on its seeds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

missing=()
for pkg in cmake ninja-build g++ libgtest-dev libbenchmark-dev clang libclang-rt-14-dev clang-format \
    shellcheck groff-base dpkg-dev g++-mingw-w64-x86-64-posix wine64; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

echo "== source checks: formatting and shell scripts"
mapfile -t cxx_sources < <(find common host compress decompress extract pack tests bench fuzz \
    -name '*.cpp' -o -name '*.h' | sort)
clang-format --dry-run -Werror "${cxx_sources[@]}"
mapfile -t shell_scripts < <(find scripts fuzz bench examples .ci -name '*.sh' -o -path .ci/run | sort)
shellcheck "${shell_scripts[@]}"
mapfile -t unlicensed < <(grep -L 'SPDX-License-Identifier: MIT' "${cxx_sources[@]}" "${shell_scripts[@]}" \
    CMakeLists.txt ./*/CMakeLists.txt cmake/*.cmake tests/*.cmake bench/*.py)
if [ ${#unlicensed[@]} -gt 0 ]; then
    echo "no SPDX licence line in: ${unlicensed[*]}" >&2
    exit 1
fi
echo "formatting, licence lines and shell checks pass"

jobs=$(nproc)
configure() { # dir, extra cmake arguments
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
}

echo "== optimised build"
configure build -DCMAKE_BUILD_TYPE=Release -DUNCHUNK_TESTS=ON -DUNCHUNK_BENCH=ON -DUNCHUNK_WERROR=ON
cmake --build build
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== installation: man pages, cmake --install, the Debian package"
scripts/package.sh build

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
configure build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUNCHUNK_TESTS=ON -DUNCHUNK_SANITIZE=ON -DUNCHUNK_WERROR=ON
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== Windows: the MinGW-w64 build, its tests under Wine"
scripts/windows.sh

echo "== fuzz targets: a bounded run of each on its seeds (FUZZ_SECONDS each, default 60)"
fuzz/run.sh
