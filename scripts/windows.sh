#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds unchunk.exe, unchunk-pack.exe and unchunk.dll for 64-bit Windows with MinGW-w64,
# then runs the extractor's end-to-end tests and the round trips between hosts
# against them under Wine, and checks that both hosts convert names in every
# encoding alike.
#
#   scripts/windows.sh               build, then test under Wine
#   scripts/windows.sh --build-only  build only (and the zip)
#
# The two .exe files land in build-windows/ (or $UNCHUNK_WINDOWS_BUILD). The
# tests are the test programs of the Linux build in build/ (or
# $UNCHUNK_LINUX_BUILD), which scripts/test.sh makes; here they start the
# Windows programs through Wine in place of the Linux ones.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
windows_build=${UNCHUNK_WINDOWS_BUILD:-$root/build-windows}
linux_build=${UNCHUNK_LINUX_BUILD:-$root/build}
# Debian's wine64 package keeps its launcher and its server off PATH.
wine=/usr/lib/wine/wine64
wine_server=/usr/lib/wine/wineserver

build_only=false
case "${1:-}" in
"") ;;
--build-only) build_only=true ;;
*)
    echo "usage: scripts/windows.sh [--build-only]" >&2
    exit 2
    ;;
esac

echo "== Windows build (MinGW-w64, static) in $windows_build"
cmake -S "$root" -B "$windows_build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DUNCHUNK_TESTS=OFF -DUNCHUNK_BENCH=OFF -DUNCHUNK_FUZZ=OFF -DUNCHUNK_WERROR=ON >/dev/null
cmake --build "$windows_build" --target unchunk unchunk-pack unchunk_shared name_encoding_dump case_fold_table

# Linked statically, the programs and the library import only DLLs that every
# Windows has.
for exe in unchunk.exe unchunk-pack.exe unchunk.dll; do
    imports=$(x86_64-w64-mingw32-objdump -p "$windows_build/$exe" | awk '/DLL Name:/ {print $3}')
    for dll in $imports; do
        case "${dll,,}" in
        kernel32.dll | msvcrt.dll) ;;
        *)
            echo "$exe imports $dll, which Windows does not ship: link it statically" >&2
            exit 1
            ;;
        esac
    done
    echo "$exe imports: $(echo "$imports" | tr '\n' ' ')"
done

# unchunk.dll exports every call the header declares and nothing else (the
# list cmake/library.cmake reads from the header).
exported=$(x86_64-w64-mingw32-objdump -p "$windows_build/unchunk.dll" |
    awk '/^\[Ordinal\/Name Pointer\] Table/ {table = 1; next} table && NF == 0 {table = 0} table {print $NF}' | sort)
declared=$(sort "$windows_build/lib/exports.txt")
if [ "$exported" != "$declared" ]; then
    echo "unchunk.dll's exports differ from the header's calls (< exported, > declared):" >&2
    diff <(echo "$exported") <(echo "$declared") >&2 || true
    exit 1
fi
echo "unchunk.dll exports the header's $(echo "$declared" | wc -l) calls and nothing else"

# The zip a Windows user unpacks: the two programs, the library (the DLL, its
# import library and the header), the README as text and the licence,
# nothing else.
echo "== Windows zip"
(cd "$windows_build" && cpack -G ZIP -B "$windows_build/package" >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windows_build/CMakeCache.txt")
zip=$windows_build/package/unchunk-$version-windows-x86_64.zip
listed=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
expected=$(printf '%s\n' LICENSE.txt README.txt libunchunk.dll.a unchunk-pack.exe unchunk.dll unchunk.exe unchunk.h)
if [ "$listed" != "$expected" ]; then
    echo "$zip holds:" >&2
    echo "$listed" >&2
    echo "expected:" >&2
    echo "$expected" >&2
    exit 1
fi
echo "$zip: $(echo "$listed" | tr '\n' ' ')"
# The README is read in Notepad: every line ends CRLF, and the version is in.
python3 - "$zip" <<'END'
import sys, zipfile
text = zipfile.ZipFile(sys.argv[1]).read("README.txt")
if not text.endswith(b"\r\n") or text.count(b"\n") != text.count(b"\r\n") or b"\r\r" in text:
    sys.exit(f"{sys.argv[1]}: README.txt has line ends other than CRLF")
if b"@" in text.split(b"\r\n", 1)[0]:
    sys.exit(f"{sys.argv[1]}: README.txt's first line lacks the version")
END

if $build_only; then exit 0; fi

if [ ! -x "$wine" ]; then
    echo "cannot run the Windows tests: no Wine launcher at $wine (apt-get install wine64)" >&2
    exit 1
fi
for test_program in extract_tests pack_tests windows_tests name_encoding_dump case_fold_table; do
    if [ ! -x "$linux_build/$test_program" ]; then
        echo "cannot run the Windows tests: no $linux_build/$test_program;" \
            "build the Linux suite first (scripts/test.sh)" >&2
        exit 1
    fi
done

# A prefix of its own inside the build directory: made on the first run (some
# seconds), reused after. WINEDEBUG=-all keeps Wine's own notes off standard
# error, which the tests read.
export WINEPREFIX="$windows_build/wine-prefix" WINEDEBUG=-all
log="$windows_build/wine-start.log"
mkdir -p "$WINEPREFIX"
# The launcher's own server quits with its last program, so every run of a
# test would start one anew; this one stays until 5 s after the last. It
# comes first: the launcher uses a server that is running.
if ! "$wine_server" -p5 >"$log" 2>&1 || ! "$wine" wineboot --init >>"$log" 2>&1; then
    echo "Wine cannot start in $WINEPREFIX:" >&2
    cat "$log" >&2
    exit 1
fi
# Every test below would fail alike if Wine cannot run the programs at all.
status=0
"$wine" "$windows_build/unchunk.exe" >"$log" 2>&1 || status=$?
if [ "$status" -ne 255 ]; then
    echo "Wine cannot run unchunk.exe: with no argument it exited with $status, not 255:" >&2
    cat "$log" >&2
    exit 1
fi

echo "== a C99 program built against the zip's unchunk.h and unchunk.dll, under Wine"
# As a Windows user builds one: the zip unpacked, the program compiled with
# its header, linked with its import library and run beside its DLL.
c_api_dir=$(mktemp -d)
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$c_api_dir"
x86_64-w64-mingw32-gcc-posix -std=c99 -Wall -Wextra -Werror -pedantic -I"$c_api_dir" \
    "$root/tests/c_api/c_api_test.c" -L"$c_api_dir" -lunchunk -o "$c_api_dir/c_api_test.exe"
if ! (cd "$c_api_dir" && "$wine" c_api_test.exe); then
    echo "the C program linked to unchunk.dll fails under Wine" >&2
    exit 1
fi
rm -rf "$c_api_dir"

export UNCHUNK_BIN="$windows_build" UNCHUNK_EXE_SUFFIX=.exe UNCHUNK_RUNNER="$wine" \
    UNCHUNK_HOST=windows
echo "== the extractor's tests against unchunk.exe under Wine"
"$linux_build/extract_tests"
echo "== the packer's tests against unchunk-pack.exe and unchunk.exe under Wine"
# These make Unix symbolic links and a FIFO, which Wine shows as what the
# link leads to and as a file it cannot open; Wine makes no reparse points,
# which Windows' own links are.
skipped=PackTool.SkipsLinksAndSpecialFilesWithAWarning:PackTool.QuietSilencesWarningsAndVerboseSummarizes
echo "left out, as they need Unix links or a FIFO: ${skipped//:/ }"
"$linux_build/pack_tests" --gtest_filter="-$skipped"
echo "== round trips between the Linux and the Windows programs"
"$linux_build/windows_tests"
echo "== names in every encoding: the Linux conversion against Windows' own under Wine"
# Every byte, every double-byte pair and every character of the BMP, both
# ways: the POSIX converter's corrections must leave nothing that differs.
"$linux_build/name_encoding_dump" >"$windows_build/name-encoding-linux.txt"
"$wine" "$windows_build/name_encoding_dump.exe" >"$windows_build/name-encoding-windows.txt"
if ! cmp -s "$windows_build/name-encoding-linux.txt" "$windows_build/name-encoding-windows.txt"; then
    echo "the hosts convert names differently (< Linux, > Windows):" >&2
    diff "$windows_build/name-encoding-linux.txt" "$windows_build/name-encoding-windows.txt" |
        head -40 >&2 || true
    exit 1
fi
echo "identical: $(wc -l <"$windows_build/name-encoding-linux.txt") conversions"

echo "== -C's case folding table against Windows' own folding under Wine"
# Windows' C runtime leaves the micro, ohm and angstrom signs as they are,
# where Unicode's simple folding, which the table follows as glibc does,
# takes them to the mu, the omega and the a with ring: those three differ,
# and nothing else may.
folding=$("$wine" "$windows_build/case_fold_table.exe" --check-encodings || true)
unexpected=$(printf '%s\n' "$folding" | grep '^U+' | grep -v -e '^U+00B5:' -e '^U+2126:' -e '^U+212B:' || true)
if [ -n "$unexpected" ] || [[ "$folding" != *" folded differently"* ]]; then
    echo "the table folds these characters unlike Windows:" >&2
    printf '%s\n' "$folding" >&2
    exit 1
fi
printf '%s\n' "$folding" | tail -1

echo "== a console shows decoded names as characters"
# Wine gives a program whose output is a terminal a console; `script` makes
# the terminal. The console gets the name through the wide call, and the
# terminal then receives its UTF-8, where the 8-bit bytes of the code page
# would come out as other characters.
console_dir=$(mktemp -d)
trap 'rm -rf "$console_dir"' EXIT
mkdir "$console_dir/in"
printf 'x' >"$console_dir/in/説明.txt"
"$linux_build/unchunk-pack" -q -e cp932 "$console_dir/a.unchunk" "$console_dir/in"
shown=$(cd "$console_dir" && script -qec "$wine $windows_build/unchunk.exe -l -e cp932 a.unchunk" /dev/null)
if [[ "$shown" != *"name='説明.txt'"* ]]; then
    echo "the console did not show the decoded name; it showed:" >&2
    printf '%s\n' "$shown" | cat -v >&2
    exit 1
fi
echo "shown: name='説明.txt'"
