#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what a user installs, from a release build directory (default: build):
# the man pages render without a warning, `cmake --install` puts exactly the
# expected files in place, and the Debian package made by CPack holds them and
# runs from where `dpkg-deb -x` unpacks it. The machine's own package database
# is never touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cd "$root"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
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

# The installed tree, as `cmake --install` and the package lay it out.
expected_files() { # prefix
    printf '%s\n' "$1/bin/unchunk" "$1/bin/unchunk-pack" \
        "$1/share/doc/unchunk/LICENSE" "$1/share/doc/unchunk/README.md" \
        "$1/share/doc/unchunk/changelog.gz" "$1/share/doc/unchunk/copyright" \
        "$1/share/doc/unchunk/format.md" "$1/share/man/man1/unchunk-pack.1.gz" \
        "$1/share/man/man1/unchunk.1.gz" "$1/share/man/man5/unchunk.5.gz" | sort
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

echo "== cmake --install"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
diff <(find "$scratch/prefix" -type f | sort) <(expected_files "$scratch/prefix") ||
    fail "cmake --install: unexpected file list"
exercise "$scratch/prefix/bin"
echo "installed tree as expected"

echo "== Debian package"
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
deb=$build/package/unchunk_${version}_amd64.deb
[ -f "$deb" ] || fail "no package at $deb"
dpkg-deb --info "$deb"
for field in Package Version Architecture Maintainer Description Depends; do
    # Read whole before it is looked at: grep -q stops reading at its first
    # match, and dpkg-deb's write into the closed pipe would fail the check.
    value=$(dpkg-deb --field "$deb" "$field")
    [ -n "$value" ] || fail "control field $field is empty"
done
dpkg-deb --field "$deb" Depends | grep -q 'libc6' || fail "Depends does not name libc6"
case $(dpkg-deb --field "$deb" Homepage Description) in
*example.org* | *example.com*) fail "the control fields hold a placeholder address" ;;
esac
dpkg-deb --contents "$deb"
diff <(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sort) <(expected_files ./usr) ||
    fail "package holds unexpected files"
# Debian's own checks of a package: an error fails, and warnings and notes
# are shown. Root is warned against but harmless here, as lintian only
# unpacks the package into a directory of its own.
echo "== lintian"
lintian_status=0
lintian --fail-on error --display-info "$deb" >"$scratch/lintian.log" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$scratch/lintian.log" || true
[ "$lintian_status" -eq 0 ] || fail "lintian finds errors in $deb (status $lintian_status)"
# Its notes on hardening too: each is a flag of cmake/hardening.cmake that
# stopped reaching the programs.
if grep -q ': hardening-' "$scratch/lintian.log"; then
    fail "lintian finds the programs built without some hardening (cmake/hardening.cmake)"
fi
dpkg-deb -x "$deb" "$scratch/deb"
exercise "$scratch/deb/usr/bin"
echo "package $deb checks out"
