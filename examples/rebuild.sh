#!/bin/sh
# SPDX-License-Identifier: MIT
# Rebuilds examples/sample.unchunk from examples/tree with the packer of the
# build directory given as $1 (default: build). Run from anywhere.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
"$build/unchunk-pack" "$here/sample.unchunk" "$here/tree"
