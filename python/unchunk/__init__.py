# SPDX-License-Identifier: MIT
"""unchunk's archives from Python, through libunchunk (ctypes, nothing else).

    import unchunk

    with unchunk.open("game.arc", encoding="cp932") as archive:
        for entry in archive:
            print(entry.index, entry.name, entry.size, entry.method)
        archive.test()
        archive.extract("out")

    unchunk.pack("new.arc", "tree")               # as unchunk-pack new.arc tree
    unchunk.pack("new.arc", [("a\\\\b.txt", b"text")])
    unchunk.repack("game.arc", "patched.arc", "tree", encoding="cp932")

The library is looked for at $UNCHUNK_LIBRARY, then in the build
directories of the repository this module lies in, then where the system
keeps libraries. Every failure is an unchunk.Error carrying the library's
code and words."""

from __future__ import annotations

from ._library import lib as _lib
from .archive import Archive, Entry, open
from .errors import (ChecksumError, ContentError, DamageError, EntryNameError, Error, ExistsError,
                     HostError, NotArchiveError, OriginalDamagedError, ShrankError,
                     StructureError, TreeMismatchError, error_text)
from .writing import pack, repack, tree_files

__all__ = [
    "Archive", "Entry", "open", "pack", "repack", "tree_files", "library_version", "error_text",
    "Error", "NotArchiveError", "ShrankError", "DamageError", "StructureError", "ContentError",
    "ChecksumError", "OriginalDamagedError", "EntryNameError", "ExistsError", "HostError",
    "TreeMismatchError",
]


def library_version() -> str:
    """The loaded library's version, such as "1.1.0"."""
    return _lib.unchunk_version_string().decode("ascii")
