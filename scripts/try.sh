#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds unchunk and unchunk-pack, and extracts an archive (the shipped sample
# by default) into a fresh scratch directory, never into the source tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
archive=$(realpath "${1:-$root/examples/sample.unchunk}")
if [ ! -f "$root/build/CMakeCache.txt" ]; then
    generator="Unix Makefiles"
    command -v ninja >/dev/null && generator=Ninja
    cmake -S "$root" -B "$root/build" -G "$generator" -DUNCHUNK_TESTS=OFF >/dev/null
fi
cmake --build "$root/build" --target unchunk unchunk-pack >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/unchunk.XXXXXX")
cd "$scratch"
status=0
"$root/build/unchunk" "$archive" || status=$?
echo "extracted into $scratch (exit status $status)" >&2
exit "$status"
