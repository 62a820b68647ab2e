# SPDX-License-Identifier: MIT
"""An archive read through libunchunk: its entries, their content, and its
extraction."""

from __future__ import annotations

import ctypes
import os
from typing import Iterable, Iterator, Union

from . import errors, extraction
from ._library import ENTRY_P, TAKE_FN, lib, path_argument
from .streaming import BlockStream

PathLike = Union[str, "os.PathLike[str]", "os.PathLike[bytes]"]
CHECK_CRC = 1


class Entry:
    """One file entry, its fields named as unchunk --json names them.

    `name` is text (decoded from the archive's encoding, or without one the
    name's bytes read as UTF-8) when it decodes, its bytes otherwise;
    `stored_name` is always its bytes and `name_hex` their hex; `offset` is
    that of its data, as in --json. Its content can be read while its
    archive is open."""

    __slots__ = ("index", "name", "stored_name", "name_hex", "crc", "size", "packed_size",
                 "method", "offset", "_archive")

    def __init__(self, archive: Archive, raw: ctypes._Pointer) -> None:
        e = raw.contents
        self._archive = archive
        self.index: int = e.index
        self.stored_name: bytes = ctypes.string_at(e.stored_name, e.stored_name_length)
        self.name: str | bytes = (e.name.decode("utf-8") if e.name is not None
                                  else self.stored_name)
        self.name_hex: str = self.stored_name.hex()
        self.crc: int = e.crc
        self.size: int = e.size
        self.packed_size: int = e.packed_size
        self.method: str = "stored" if e.method == 0 else "compressed"
        self.offset: int = e.data_offset

    def __repr__(self) -> str:
        return f"<unchunk.Entry {self.index} {self.name!r} {self.size} bytes {self.method}>"

    def read(self, check_crc: bool = True) -> bytes:
        """The entry's content whole. Damage raises a ContentError (a
        ChecksumError for a CRC-32 that differs, unless `check_crc` is
        false) whose `partial` holds what decoded well."""
        archive = self._archive
        raw = archive._goto(self.index)
        capacity = self.size
        while True:
            buffer = ctypes.create_string_buffer(max(capacity, 1))
            got = ctypes.c_size_t(0)
            status = lib.unchunk_read_entry(archive._reader, raw, buffer, capacity,
                                            ctypes.byref(got), CHECK_CRC if check_crc else 0)
            if status != -6 or got.value <= capacity:  # UNCHUNK_E_BUFFER
                break
            capacity = got.value
        content = buffer.raw[:got.value]
        if status < 0:
            error = errors.make_error(status, archive._name_of(self), self)
            error.partial = content  # type: ignore[attr-defined]
            raise error
        return content

    def stream(self, check_crc: bool = True) -> Iterator[bytes]:
        """The entry's content a block at a time, in memory bounded by a few
        blocks whatever its size. Damage raises a ContentError once the
        blocks that decoded well are handed out. The archive serves nothing
        else until the iteration ends or is closed."""
        return BlockStream(self._archive, self, CHECK_CRC if check_crc else 0).blocks()


class Archive:
    """An archive open for reading, from a path or from bytes; a context
    manager, and an iterable of its entries in archive order. Used by one
    thread at a time."""

    def __init__(self, source: PathLike | bytes | bytearray | memoryview,
                 encoding: str | None = None) -> None:
        self._reader: ctypes.c_void_p | None = None
        self._streams: set[BlockStream] = set()
        self._path: bytes | None = None
        self._bytes: bytes | None = None
        if isinstance(source, (bytes, bytearray, memoryview)):
            # The reader reads these bytes until it is closed: a copy of its
            # own, unless they cannot change.
            self._bytes = source if isinstance(source, bytes) else bytes(source)
        else:
            self._path = path_argument(source)
        self._encoding = encoding.encode("ascii") if encoding is not None else None
        self._position = -1
        self._current: ctypes._Pointer | None = None
        self._stop: tuple[int, int] | None = None
        self._open_reader()

    # -- the reader and its position ---------------------------------------

    def _open_reader(self) -> None:
        handle = ctypes.c_void_p()
        if self._bytes is not None:
            status = lib.unchunk_open_memory(self._bytes, len(self._bytes), ctypes.byref(handle))
            detail = ""
        else:
            status = lib.unchunk_open_path(self._path, ctypes.byref(handle))
            detail = os.fsdecode(self._path)
            if status == errors.E_HOST or status == errors.E_NOT_ARCHIVE:
                why = lib.unchunk_host_error(None).decode("utf-8", "replace")
                detail = f"{detail}: {why}" if why else detail
        errors.check(status, detail)
        self._reader = handle
        self._position = -1
        self._current = None
        status = lib.unchunk_set_name_encoding(handle, self._encoding)
        if status < 0:
            self.close()
            raise errors.make_error(status, (self._encoding or b"").decode("ascii"))

    def _usable(self) -> ctypes.c_void_p:
        if self._reader is None:
            raise ValueError("the archive is closed")
        if self._streams:
            raise RuntimeError("the archive is streaming an entry: end that iteration first")
        return self._reader

    def _rewind(self) -> None:
        """Back to the archive's start: the reader can only go forward."""
        lib.unchunk_close(self._reader)
        self._reader = None
        self._open_reader()

    def _goto(self, index: int) -> ctypes._Pointer | None:
        """The reader's entry `index`, or None past the last; raises the
        structure's damage that stands before it."""
        self._usable()
        if self._stop is not None and index >= self._stop[0]:
            errors.check(self._stop[1])
            return None
        if index < self._position or (index == self._position and self._current is None):
            self._rewind()
        while self._position < index:
            raw = ENTRY_P()
            self._current = None
            status = lib.unchunk_next_entry(self._reader, ctypes.byref(raw))
            self._position += 1
            if status != errors.OK:
                self._stop = (self._position, status)
                errors.check(status)
                return None
            self._current = raw
        return self._current

    def _name_of(self, entry: Entry) -> str:
        name = entry.name
        return name if isinstance(name, str) else name.decode("utf-8", "replace")

    # -- what a caller uses -------------------------------------------------

    def __iter__(self) -> Iterator[Entry]:
        index = 0
        while (raw := self._goto(index)) is not None:
            yield Entry(self, raw)
            index += 1

    def entries(self) -> list[Entry]:
        """Every entry, in archive order."""
        return list(self)

    def test(self) -> int:
        """What unchunk -t checks: every entry decoded and its CRC-32
        compared. Returns the number of entries; raises the first bad
        entry's error, its `failures` listing every bad one, or the
        structure's damage."""
        failures: list[tuple[Entry, errors.Error]] = []
        discard = TAKE_FN(lambda context, data, count: 0)
        index = 0
        try:
            while (raw := self._goto(index)) is not None:
                status = lib.unchunk_stream_entry(self._reader, raw, discard, None, CHECK_CRC)
                if status < 0:
                    entry = Entry(self, raw)
                    failures.append((entry, errors.make_error(status, self._name_of(entry),
                                                              entry)))
                index += 1
        except errors.Error as error:
            error.failures = failures
            raise
        if failures:
            first = failures[0][1]
            error = errors.make_error(first.code, f"{len(failures)} of {index} entries bad, "
                                      f"the first {first.detail}", first.entry)
            error.failures = failures
            raise error
        return index

    def extract(self, directory: PathLike, entries: Iterable[Entry | str | bytes] | None = None,
                keep: bool = False) -> list[Entry]:
        """Writes the entries (all by default; else those given, as Entry
        objects or names, text or bytes) under `directory`, made if missing,
        with unchunk's safety, a later entry of a name replacing an earlier
        one. `keep` keeps a file that stands at a name. Returns the entries
        written; raises the first failure's error, its `failures` listing
        each entry that failed, once every other entry is written."""
        return extraction.extract(self, directory, entries, keep)

    def close(self) -> None:
        """Ends any streaming of an entry and lets go of the archive."""
        for stream in list(self._streams):
            stream.halt()
        if self._reader is not None:
            lib.unchunk_close(self._reader)
            self._reader = None

    def __enter__(self) -> Archive:
        return self

    def __exit__(self, *exception: object) -> None:
        self.close()

    def __del__(self) -> None:
        if getattr(self, "_reader", None) is not None:
            self.close()


def open(source: PathLike | bytes | bytearray | memoryview,
         encoding: str | None = None) -> Archive:
    """Opens an archive: a path (str or path-like; a path in bytes as
    pathlib.Path(os.fsdecode(path))) or the archive's bytes (bytes, bytearray,
    memoryview). `encoding` ("cp932", ... as unchunk -e names them) decodes
    its names."""
    return Archive(source, encoding)
