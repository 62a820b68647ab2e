#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmark corpora from files of this machine's image, the same
# way every time, into OUT (default bench-out/):
#   tree: every regular file under /usr/include, /usr/share/man and
#         /usr/share/icons, with its path below /
#   big:  three large binaries and every man page decompressed, concatenated
#         in path order
#   headers: every regular file under /usr/include alone, a tree of many
#         small files that all compress
# For each corpus: NAME-src/ (the files), NAME.unchunk (packed by unchunk-pack),
# NAME.tar and NAME.tar.lz4 (the peers' archives) and NAME.cat (all content in
# one file, for lz4's in-memory benchmark).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/bench-out}
pack=$root/build/unchunk-pack
[ -x "$pack" ] || { echo "build unchunk-pack first (scripts/test.sh or cmake --build build)" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
export LC_ALL=C

copy_files() { # name dir...: every regular file under the dirs, with its path below /
    local name=$1
    shift
    rm -rf "$out/$name-src"
    mkdir -p "$out/$name-src"
    (cd / && find "$@" -type f | sort >"$out/$name.list")
    (cd / && tar -cf - -T "$out/$name.list") | tar -xf - -C "$out/$name-src"
}

make_big() {
    rm -rf "$out/big-src"
    mkdir -p "$out/big-src"
    cp /usr/lib/x86_64-linux-gnu/libLLVM-15.so.1 /usr/lib/llvm-14/lib/libclang-cpp.so.14 \
        /usr/lib/gcc/x86_64-linux-gnu/12/cc1plus "$out/big-src/"
    find /usr/share/man -type f -name '*.gz' | sort | while read -r page; do
        gzip -dc "$page"
    done >"$out/big-src/manpages.txt"
}

package() { # name: the packed archive and the peers' archives of NAME-src
    local name=$1
    (cd "$out/$name-src" && find . -type f | sed 's|^\./||' | sort >"$out/$name.files")
    "$pack" "$out/$name.unchunk" "$out/$name-src"
    (cd "$out/$name-src" && tar -cf "$out/$name.tar" -T "$out/$name.files")
    lz4 -1 -f -q "$out/$name.tar" "$out/$name.tar.lz4"
    (cd "$out/$name-src" && xargs -d '\n' cat <"$out/$name.files") >"$out/$name.cat"
}

copy_files tree usr/include usr/share/man usr/share/icons
package tree
make_big
package big
copy_files headers usr/include
package headers
ls -l "$out"/*.unchunk "$out"/*.tar "$out"/*.tar.lz4 "$out"/*.cat
