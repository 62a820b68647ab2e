# SPDX-License-Identifier: MIT
"""What the module's tests share: the programs to compare with, trees and
contents made here, scratch directories."""

from __future__ import annotations

import json
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPOSITORY / "python"))

import unchunk  # noqa: E402


def program(name: str) -> pathlib.Path:
    """unchunk or unchunk-pack: from $UNCHUNK_BIN, else beside the library
    loaded, else the repository's build/."""
    places = [os.environ.get("UNCHUNK_BIN", "")]
    places += [str(pathlib.Path(p).parent) for p in unchunk._library.candidates()[:1]]
    places.append(str(REPOSITORY / "build"))
    for place in places:
        if place and (pathlib.Path(place) / name).is_file():
            return pathlib.Path(place) / name
    raise unittest.SkipTest(f"{name} not built: set UNCHUNK_BIN")


def run(name: str, *args: str | os.PathLike, check: bool = True) -> subprocess.CompletedProcess:
    """Runs one of the programs, its output kept."""
    return subprocess.run([str(program(name)), *map(str, args)], capture_output=True,
                          check=check)


def json_records(archive: os.PathLike, *options: str) -> list[dict]:
    """unchunk -l --json's records of `archive`."""
    listing = run("unchunk", "-l", "--json", *options, archive).stdout
    return [json.loads(line) for line in listing.splitlines()]


def noise(size: int, seed: int) -> bytes:
    """Bytes that do not compress, the same for the same seed."""
    out = bytearray(size)
    for i in range(size):
        seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
        out[i] = seed >> 24
    return bytes(out)


def text_lines(count: int, period: int) -> bytes:
    """Text that compresses, in lines that repeat every `period`."""
    return b"".join(b"line %d of many\n" % (i % period) for i in range(count))


def make_tree(root: pathlib.Path, files: dict[str, bytes]) -> None:
    """Writes each file, '/' between its directories, under `root`."""
    for name, content in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)


def plain_files() -> dict[str, bytes]:
    """Files that take every path through the writer: compressed, stored
    (they do not compress), shared with an earlier copy, empty, more than one
    block; "dir" before "dir.txt" and "Z" before "a", as the packer lists
    a directory's names by their bytes."""
    text = text_lines(600, 41)
    return {"a.txt": text, "b.bin": noise(3000, 1), "copy.txt": text,
            "dir/big.txt": text_lines(30000, 997), "dir/empty": b"",
            "dir/sub/c.txt": text[200:] + b"tail", "dir.txt": noise(40, 2) + text,
            "Z": b"zz"}


def japanese_files() -> dict[str, bytes]:
    """Names that cp932 holds and UTF-8 spells otherwise."""
    text = text_lines(300, 13)
    return {"かな.txt": text, "日本/ファイル.txt": text, "日本/紙": noise(500, 3)}


class ScratchTest(unittest.TestCase):
    """A test with a scratch directory of its own, `self.scratch`."""

    def setUp(self) -> None:
        self._scratch = tempfile.TemporaryDirectory(prefix="unchunk-py-")
        self.scratch = pathlib.Path(self._scratch.name)

    def tearDown(self) -> None:
        self._scratch.cleanup()
