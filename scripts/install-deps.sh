#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs whichever of the build and test dependencies is missing, as Debian
# packages; needs root for that. With all of them in place it changes nothing.
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libbenchmark-dev clang libclang-rt-14-dev clang-format
    shellcheck groff-base dpkg-dev lintian g++-mingw-w64-x86-64-posix wine64 nlohmann-json3-dev gcc pkgconf)

# The Python module's tests.
packages+=(python3)
missing=()
for pkg in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps.sh: missing ${missing[*]}; run as root to install them" >&2
    exit 1
fi
echo "installing: ${missing[*]}"
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
