# SPDX-License-Identifier: MIT
"""The library's statuses as exceptions: each carries its code and words."""

from __future__ import annotations

from typing import Any

from ._library import lib

OK = 0
END = 1
E_ARGUMENT = -1
E_MEMORY = -2
E_HOST = -3
E_NOT_ARCHIVE = -4
E_SHRANK = -5
E_STOPPED = -7
E_ENCODING = -8
E_CHECKSUM = -33
E_EXISTS = -42
E_NO_SPACE = -43
E_WRITE = -44
E_TREE_MISMATCH = -60
E_ORIGINAL_DAMAGED = -61


class Error(Exception):
    """A status of libunchunk's other than success.

    `code` is the library's negative status code, `text` its words
    (unchunk_error_text), `detail` what else is known: the host's words for a
    failed host call, the packer's whole message, the entry's name.
    `failures`, on an error that ends a run over many entries (extract(),
    test()), lists each entry that failed with its own error, in archive
    order."""

    def __init__(self, code: int, detail: str = "", entry: Any = None) -> None:
        self.code = code
        self.text = error_text(code)
        self.detail = detail
        self.entry = entry
        self.failures: list[tuple[Any, Error]] = []
        super().__init__(f"{detail}: {self.text}" if detail else self.text)


class NotArchiveError(Error):
    """No archive to read: empty, a directory, not a regular file, 4 GiB or
    more."""


class ShrankError(Error):
    """The archive's file shrank while it was read."""


class DamageError(Error):
    """Damage in an archive: to its structure, to an entry's content, or to
    a repacking's original."""


class StructureError(DamageError):
    """The archive's structure is damaged: its reading stops there."""


class ContentError(DamageError):
    """An entry's content is damaged (data outside the archive, a damaged or
    short stream, a CRC-32 that differs); `entry` is the entry."""


class ChecksumError(ContentError):
    """An entry's content decodes whole but its CRC-32 is not the stored one."""


class OriginalDamagedError(DamageError):
    """A repacking's original is damaged where the tree does not replace it."""


class EntryNameError(Error):
    """An entry's name: undecodable, refused on this host, too long to store,
    not in the encoding, or with a backslash as a character's second byte."""


class ExistsError(Error):
    """A file stands at the entry's name and was kept."""


class HostError(Error):
    """A host call failed, a file could not be written, or the disk is full:
    `detail` has the host's words."""


class TreeMismatchError(Error):
    """A repacking's tree lacks files for entries, or has files with none:
    `detail` lists them as unchunk-pack does."""


def _class_of(code: int) -> type[Error]:
    if code == E_NOT_ARCHIVE:
        return NotArchiveError
    if code == E_SHRANK:
        return ShrankError
    if -29 <= code <= -20:
        return StructureError
    if code == E_CHECKSUM:
        return ChecksumError
    if -39 <= code <= -30:
        return ContentError
    if code == E_EXISTS:
        return ExistsError
    if -59 <= code <= -40:
        return EntryNameError if code not in (E_NO_SPACE, E_WRITE) else HostError
    if code == E_HOST:
        return HostError
    if code == E_TREE_MISMATCH:
        return TreeMismatchError
    if code == E_ORIGINAL_DAMAGED:
        return OriginalDamagedError
    return Error


def error_text(code: int) -> str:
    """The library's words for a status code."""
    return lib.unchunk_error_text(code).decode("utf-8", "replace")


def make_error(code: int, detail: str = "", entry: Any = None) -> Error:
    """The exception for `code`, of the class its kind of failure has."""
    return _class_of(code)(code, detail, entry)


def check(code: int, detail: str = "", entry: Any = None) -> int:
    """Raises the exception for a negative `code`; returns any other."""
    if code < 0:
        raise make_error(code, detail, entry)
    return code
