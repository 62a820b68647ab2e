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

make_tree() {
    rm -rf "$out/tree-src"
    mkdir -p "$out/tree-src"
    (cd / && find usr/include usr/share/man usr/share/icons -type f | sort >"$out/tree.list")
    (cd / && tar -cf - -T "$out/tree.list") | tar -xf - -C "$out/tree-src"
}

make_headers() {
    rm -rf "$out/headers-src"
    mkdir -p "$out/headers-src"
    (cd / && find usr/include -type f | sort | tar -cf - -T -) | tar -xf - -C "$out/headers-src"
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

make_tree
package tree
make_big
package big
make_headers
package headers
ls -l "$out"/*.unchunk "$out"/*.tar "$out"/*.tar.lz4 "$out"/*.cat
