# SPDX-License-Identifier: MIT
"""An archive's entries written under a directory, by the library's disk
writer, with unchunk's safety."""

from __future__ import annotations

import ctypes
import os
from typing import TYPE_CHECKING, Iterable

from . import errors
from ._library import ENTRY_FN, ENTRY_P, lib, path_argument

if TYPE_CHECKING:
    from .archive import Archive, Entry, PathLike

KEEP_EXISTING = 1
Results = list[tuple["Entry", int]]


def extract(archive: Archive, directory: PathLike,
            entries: Iterable[Entry | str | bytes] | None, keep: bool) -> list[Entry]:
    """Archive.extract: the entries written, or the first failure raised
    with every failure in its `failures`."""
    archive._usable()
    os.makedirs(directory, exist_ok=True)
    flags = KEEP_EXISTING if keep else 0
    handle = _open_directory(directory)
    try:
        if entries is None:
            results = _extract_all(archive, handle, flags)
        else:
            results = _extract_some(archive, handle, flags, _indexes_of(archive, entries))
    finally:
        _close_directory(handle)
    written = [entry for entry, status in results if status == errors.OK]
    failures = _failures(archive, results, keep)
    if failures:
        failures[0][1].failures = failures
        raise failures[0][1]
    return written


def _failures(archive: Archive, results: Results,
              keep: bool = False) -> list[tuple[Entry, errors.Error]]:
    return [(entry, errors.make_error(status, archive._name_of(entry), entry))
            for entry, status in results
            if status < 0 and not (keep and status == errors.E_EXISTS)]


def _extract_all(archive: Archive, directory: object, flags: int) -> Results:
    from .archive import Entry

    results: Results = []

    def on_entry(context: object, raw: ctypes._Pointer, status: int) -> int:
        results.append((Entry(archive, raw), status))
        return 0

    callback = ENTRY_FN(on_entry)
    archive._rewind()
    status = lib.unchunk_extract_all(archive._reader, directory, flags, callback, None)
    # The structure's damage, which no entry's status tells, is what the
    # reader says at its stop; a failure that is no entry's (memory) is
    # what the call returns.
    stop = lib.unchunk_next_entry(archive._reader, ctypes.byref(ENTRY_P()))
    archive._rewind()
    if stop < 0 or (status < 0 and status not in [s for _, s in results]):
        error = errors.make_error(stop if stop < 0 else status)
        error.failures = _failures(archive, results)
        raise error
    return results


def _indexes_of(archive: Archive, wanted: Iterable[Entry | str | bytes]) -> list[int]:
    from .archive import Entry

    every = archive.entries()
    indexes: set[int] = set()
    for item in wanted:
        if isinstance(item, Entry):
            indexes.add(item.index)
            continue
        found = [e.index for e in every
                 if (e.stored_name == item if isinstance(item, bytes) else e.name == item)]
        if not found:
            raise KeyError(item)
        indexes.update(found)
    return sorted(indexes)


def _extract_some(archive: Archive, directory: object, flags: int,
                  indexes: list[int]) -> Results:
    from .archive import Entry

    results = []
    for index in indexes:
        raw = archive._goto(index)
        if raw is None:
            raise IndexError(index)
        status = lib.unchunk_extract_entry(archive._reader, raw, directory, flags)
        results.append((Entry(archive, raw), status))
    return results


def _open_directory(directory: PathLike) -> object:
    if os.name == "nt":
        return path_argument(directory)
    return os.open(directory, os.O_RDONLY | getattr(os, "O_DIRECTORY", 0))


def _close_directory(handle: object) -> None:
    if isinstance(handle, int):
        os.close(handle)
