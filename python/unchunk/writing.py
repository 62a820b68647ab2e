# SPDX-License-Identifier: MIT
"""Archives written through libunchunk: packed from a directory or from the
caller's entries, and repacked in an original's shape."""

from __future__ import annotations

import ctypes
import os
import stat
from typing import Iterable, Iterator, Tuple, Union

from . import errors
from ._library import lib, path_argument

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Content = Union[bytes, bytearray, memoryview]

OPTION_LEVEL = 1
OPTION_MATCH_PRICE = 2
OPTION_BLOCK_SIZE = 3
OPTION_STORE = 4
OPTION_DEDUPE = 5
OPTION_ALLOW_5C_TRAIL = 6
REPACK_DROP_MISSING = 1
REPACK_ADD_NEW = 2
REPACK_RECOMPRESS = 4
NAME_SEPARATOR = b"\\"
MESSAGE_CAPACITY = 1 << 16


def tree_files(root: PathLike, skip: Tuple[int, int] | None = None) -> list[tuple[bytes, bytes]]:
    """The regular files under `root` in unchunk-pack's order, each
    directory's names in byte order, depth first: (stored name with '\\'
    between directories, path). Symbolic links and special files are passed
    over, as is the file whose (st_dev, st_ino) is `skip`."""
    files: list[tuple[bytes, bytes]] = []

    def walk(directory: bytes, prefix: bytes) -> None:
        with os.scandir(directory) as listing:
            names = sorted(entry.name for entry in listing)
        for name in names:
            path = os.path.join(directory, name)
            info = os.lstat(path)
            if skip is not None and (info.st_dev, info.st_ino) == skip:
                continue
            if not (stat.S_ISDIR(info.st_mode) or stat.S_ISREG(info.st_mode)):
                continue
            if NAME_SEPARATOR in name:
                raise ValueError(f"{os.fsdecode(path)}: a backslash in a name, which the "
                                 "archive takes for a directory's end")
            stored = prefix + NAME_SEPARATOR + name if prefix else name
            if stat.S_ISDIR(info.st_mode):
                walk(path, stored)
            else:
                files.append((stored, path))

    walk(os.fsencode(root), b"")
    return files


def _tree_listing(root: PathLike, archive: PathLike) -> list[tuple[bytes, bytes]]:
    """The tree's files to pack into `archive`, the archive itself left out."""
    if not os.path.isdir(root):
        raise NotADirectoryError(f"{os.fsdecode(root)}: not a directory")
    try:
        info = os.stat(archive)
        skip: Tuple[int, int] | None = (info.st_dev, info.st_ino)
    except FileNotFoundError:
        skip = None
    return tree_files(root, skip)


def _file_contents(files: list[tuple[bytes, bytes]]) -> Iterator[tuple[bytes, bytes]]:
    for name, path in files:
        with open(path, "rb") as file:
            yield name, file.read()


def _name_argument(name: str | bytes) -> bytes:
    stored = name.encode("utf-8") if isinstance(name, str) else bytes(name)
    if b"\0" in stored:
        raise ValueError(f"{name!r}: a NUL in a name")
    return stored


class _Writer:
    """A writer's handle, let go of (and its unfinished archive removed)
    however its use ends."""

    def __init__(self, path: PathLike) -> None:
        handle = ctypes.c_void_p()
        errors.check(lib.unchunk_writer_open_path(path_argument(path), ctypes.byref(handle)),
                     os.fsdecode(path))
        self.handle = handle

    def check(self, status: int, detail: str) -> None:
        if status < 0:
            if status in (errors.E_HOST, errors.E_WRITE, errors.E_NO_SPACE):
                why = lib.unchunk_writer_host_error(self.handle).decode("utf-8", "replace")
                detail = f"{detail}: {why}" if why else detail
            raise errors.make_error(status, detail)

    def __enter__(self) -> _Writer:
        return self

    def __exit__(self, *exception: object) -> None:
        lib.unchunk_writer_free(self.handle)


def pack(archive: PathLike, source: PathLike | Iterable[tuple[str | bytes, Content]],
         level: int = 3, encoding: str | None = None, *, store: bool = False,
         dedupe: bool = True, block_size: int | None = None, match_price: int | None = None,
         allow_5c_trail: bool = False) -> int:
    """Writes `archive` from `source`: a directory, whose regular files go in
    as unchunk-pack lists them (so that with the same options the archive is
    unchunk-pack's byte for byte), or an iterable of (name, content) in the
    order given, a name's directories separated by '/' or '\\'.

    Names are stored as their bytes (text as UTF-8), or with `encoding`
    ("cp932", ...) taken as text and stored encoded in it. The options are
    unchunk-pack's: --level, --store, --no-dedupe, --block-size,
    --match-price, --allow-5c-trail. The archive is put in place only once
    whole; on any failure nothing is left and a file at its path stays as
    it was. Returns the number of entries written."""
    if isinstance(source, (str, bytes, os.PathLike)):
        # The whole listing before the writer starts: its temporary file
        # beside the archive, which may lie in the tree, is never listed.
        entries: Iterable[tuple[str | bytes, Content]] = _file_contents(
            _tree_listing(source, archive))
    else:
        entries = source
    count = 0
    with _Writer(archive) as writer:
        options = [(OPTION_LEVEL, level), (OPTION_STORE, int(store)), (OPTION_DEDUPE, int(dedupe)),
                   (OPTION_ALLOW_5C_TRAIL, int(allow_5c_trail))]
        if block_size is not None:
            options.append((OPTION_BLOCK_SIZE, block_size))
        if match_price is not None:
            options.append((OPTION_MATCH_PRICE, match_price))
        for option, value in options:
            writer.check(lib.unchunk_writer_set(writer.handle, option, value), f"option {option}")
        writer.check(lib.unchunk_writer_set_name_encoding(
            writer.handle, encoding.encode("ascii") if encoding is not None else None),
            encoding or "")
        for name, content in entries:
            stored = _name_argument(name)
            data = content if isinstance(content, bytes) else bytes(content)
            writer.check(lib.unchunk_writer_add(writer.handle, stored, data, len(data)),
                         os.fsdecode(stored))
            count += 1
        writer.check(lib.unchunk_writer_finish(writer.handle), os.fsdecode(archive))
    return count


def repack(original: PathLike, archive: PathLike, directory: PathLike,
           encoding: str | None = None, drop_missing: bool = False, add_new: bool = False,
           recompress: bool = False, level: int = 0) -> None:
    """unchunk-pack --like ORIGINAL ARCHIVE DIR: writes `archive` in the shape
    of `original` (its entries in their order, their name bytes, its other
    chunks), unchanged entries copied and those whose file in `directory`
    differs encoded again. Names are read in `encoding` (default: their
    bytes), `level` 0 is the default. A TreeMismatchError (files missing or
    new, listed in its `detail`) or an OriginalDamagedError leaves nothing
    written."""
    flags = ((REPACK_DROP_MISSING if drop_missing else 0) | (REPACK_ADD_NEW if add_new else 0)
             | (REPACK_RECOMPRESS if recompress else 0))
    message = ctypes.create_string_buffer(MESSAGE_CAPACITY)
    status = lib.unchunk_repack(path_argument(original), path_argument(archive),
                                path_argument(directory),
                                encoding.encode("ascii") if encoding is not None else None,
                                level, flags, message, MESSAGE_CAPACITY)
    errors.check(status, message.value.decode("utf-8", "replace") or os.fsdecode(archive))
