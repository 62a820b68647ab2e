#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Repacks an archive with one entry's content replaced, the rest as it was.

    examples/repack_one.py [-e ENC] ORIGINAL NAME NEW_CONTENT ARCHIVE

writes ARCHIVE in ORIGINAL's shape (its entries in their order, the other
entries' data copied as they are), with the entry NAME (as unchunk -l shows
it, '\\' between directories) holding the bytes of the file NEW_CONTENT. It
extracts ORIGINAL into a scratch directory, puts the new content at the
entry's file, and repacks like unchunk-pack --like ORIGINAL ARCHIVE DIR."""

from __future__ import annotations

import argparse
import pathlib
import sys
import tempfile

# Beside the module in the repository; an installed one is found as it is.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "python"))
import unchunk  # noqa: E402


def repack_one(original: str, name: str, content: bytes, archive: str,
               encoding: str | None = None) -> None:
    """Writes `archive` as `original` with the entry `name` holding `content`."""
    with tempfile.TemporaryDirectory(prefix="repack-one-") as tree:
        with unchunk.open(original, encoding=encoding) as opened:
            if not any(entry.name == name for entry in opened):
                raise SystemExit(f"repack_one.py: {name}: no such entry in {original}")
            opened.extract(tree)
        pathlib.Path(tree, *name.split("\\")).write_bytes(content)
        unchunk.repack(original, archive, tree, encoding=encoding)


def main() -> None:
    """The command line above."""
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-e", "--name-encoding", help="the names' encoding, such as cp932")
    parser.add_argument("original")
    parser.add_argument("name")
    parser.add_argument("new_content")
    parser.add_argument("archive")
    arguments = parser.parse_args()
    content = pathlib.Path(arguments.new_content).read_bytes()
    try:
        repack_one(arguments.original, arguments.name, content, arguments.archive,
                   arguments.name_encoding)
    except unchunk.Error as error:
        raise SystemExit(f"repack_one.py: {error}")


if __name__ == "__main__":
    main()
