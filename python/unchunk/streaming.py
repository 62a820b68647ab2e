# SPDX-License-Identifier: MIT
"""An entry's content as an iterator of blocks.

The library hands blocks to a function of the caller's until the entry ends;
an iterator is asked for one block at a time. The library's call runs on a
thread of its own that hands each block over through a queue of one place
and waits while it is full, so no more than a few blocks are held at once
however long the entry."""

from __future__ import annotations

import ctypes
import queue
import threading
from typing import TYPE_CHECKING, Iterator

from . import errors
from ._library import TAKE_FN, lib

if TYPE_CHECKING:
    from .archive import Archive, Entry

_END = object()


class BlockStream:
    """One streaming of an entry: the thread that runs the library's call,
    and what stops it."""

    def __init__(self, archive: Archive, entry: Entry, flags: int) -> None:
        self._archive = archive
        self._entry = entry
        self._flags = flags
        self._blocks: queue.Queue[object] = queue.Queue(maxsize=1)
        self._stop = threading.Event()
        self._outcome: object = None
        self._worker: threading.Thread | None = None
        self._closed = False
        # Kept here so that it outlives the library's call.
        self._take = TAKE_FN(self._take_block)

    def _take_block(self, context: object, data: int, count: int) -> int:
        if self._stop.is_set():
            return 1
        self._blocks.put(ctypes.string_at(data, count))
        return 1 if self._stop.is_set() else 0

    def _run(self, raw: ctypes._Pointer) -> None:
        try:
            self._outcome = lib.unchunk_stream_entry(self._archive._reader, raw, self._take,
                                                     None, self._flags)
        except BaseException as error:  # handed to the iterating thread
            self._outcome = error
        finally:
            self._blocks.put(_END)

    def blocks(self) -> Iterator[bytes]:
        """The blocks, the content's error raised after the last good one."""
        archive = self._archive
        raw = archive._goto(self._entry.index)
        archive._streams.add(self)
        self._worker = threading.Thread(target=self._run, args=(raw,), daemon=True)
        self._worker.start()
        try:
            while (block := self._blocks.get()) is not _END:
                yield block  # type: ignore[misc]
        finally:
            self._end_worker()
        if self._closed:
            raise ValueError("the archive was closed while its entry streamed")
        if isinstance(self._outcome, BaseException):
            raise self._outcome
        status = int(self._outcome)  # type: ignore[call-overload]
        if status < 0:
            raise errors.make_error(status, archive._name_of(self._entry), self._entry)

    def halt(self) -> None:
        """Stops the streaming for its archive's closing: the iteration, if
        resumed, ends with a ValueError."""
        self._closed = True
        self._end_worker()
        # An iteration waiting for its next block gets the end.
        while True:
            try:
                self._blocks.get_nowait()
            except queue.Empty:
                break
        self._blocks.put(_END)

    def _end_worker(self) -> None:
        """Stops the library's call, if it still runs, and waits for its end:
        the blocks it still hands over are taken and dropped."""
        worker = self._worker
        if worker is None:
            return
        self._stop.set()
        while worker.is_alive():
            try:
                self._blocks.get(timeout=0.05)
            except queue.Empty:
                pass
        worker.join()
        self._worker = None
        self._archive._streams.discard(self)
