# SPDX-License-Identifier: MIT
"""libunchunk found and loaded, its calls declared for ctypes."""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import pathlib
import sys

# The calls this module makes are all there from this version on.
MINIMUM_VERSION = 10100
_WINDOWS = sys.platform == "win32"
_FILE_NAMES = ("unchunk.dll",) if _WINDOWS else ("libunchunk.so.0",)


class unchunk_entry(ctypes.Structure):
    """The library's own entry, read through its pointer only: the library
    may add fields at its end, so none is ever made or copied here."""

    _fields_ = [
        ("index", ctypes.c_uint32),
        ("offset", ctypes.c_uint32),
        ("crc", ctypes.c_uint32),
        ("size", ctypes.c_uint32),
        ("packed_size", ctypes.c_uint32),
        ("data_offset", ctypes.c_uint32),
        ("method", ctypes.c_int),
        ("data_in_archive", ctypes.c_int),
        ("stored_name", ctypes.POINTER(ctypes.c_ubyte)),
        ("stored_name_length", ctypes.c_size_t),
        ("name", ctypes.c_char_p),
        ("name_status", ctypes.c_int),
    ]


ENTRY_P = ctypes.POINTER(unchunk_entry)
TAKE_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)
ENTRY_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ENTRY_P, ctypes.c_int)
DIRECTORY = ctypes.c_char_p if _WINDOWS else ctypes.c_int

_P = ctypes.c_void_p
_INT = ctypes.c_int
_CALLS = {
    "unchunk_version_number": (ctypes.c_uint, []),
    "unchunk_version_string": (ctypes.c_char_p, []),
    "unchunk_error_text": (ctypes.c_char_p, [_INT]),
    "unchunk_open_memory": (_INT, [_P, ctypes.c_size_t, ctypes.POINTER(_P)]),
    "unchunk_open_path": (_INT, [ctypes.c_char_p, ctypes.POINTER(_P)]),
    "unchunk_close": (None, [_P]),
    "unchunk_host_error": (ctypes.c_char_p, [_P]),
    "unchunk_set_name_encoding": (_INT, [_P, ctypes.c_char_p]),
    "unchunk_next_entry": (_INT, [_P, ctypes.POINTER(ENTRY_P)]),
    "unchunk_read_entry": (
        _INT,
        [_P, ENTRY_P, _P, ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t), _INT],
    ),
    "unchunk_stream_entry": (_INT, [_P, ENTRY_P, TAKE_FN, _P, _INT]),
    "unchunk_extract_entry": (_INT, [_P, ENTRY_P, DIRECTORY, _INT]),
    "unchunk_extract_all": (_INT, [_P, DIRECTORY, _INT, ENTRY_FN, _P]),
    "unchunk_writer_open_path": (_INT, [ctypes.c_char_p, ctypes.POINTER(_P)]),
    "unchunk_writer_set": (_INT, [_P, _INT, ctypes.c_int64]),
    "unchunk_writer_set_name_encoding": (_INT, [_P, ctypes.c_char_p]),
    "unchunk_writer_add": (_INT, [_P, ctypes.c_char_p, _P, ctypes.c_size_t]),
    "unchunk_writer_finish": (_INT, [_P]),
    "unchunk_writer_free": (None, [_P]),
    "unchunk_writer_host_error": (ctypes.c_char_p, [_P]),
    "unchunk_repack": (
        _INT,
        [ctypes.c_char_p] * 4 + [_INT, _INT, ctypes.c_char_p, ctypes.c_size_t],
    ),
}


def candidates() -> list[str]:
    """Where the library is looked for, in order: $UNCHUNK_LIBRARY, where
    the installation put it, the build directories of the repository this
    module lies in, the system's."""
    found = []
    chosen = os.environ.get("UNCHUNK_LIBRARY")
    if chosen:
        found.append(chosen)
    here = pathlib.Path(__file__).resolve().parent
    try:
        # Written by the installation: where it put the library.
        from ._installed import LIBRARY_DIR
    except ImportError:
        pass
    else:
        found.extend(str(here / LIBRARY_DIR / name) for name in _FILE_NAMES)
    repository = here.parents[1]
    # Only a module still in its repository has build directories beside it.
    if (repository / "include" / "unchunk.h").is_file():
        builds = sorted(repository.glob("build*"), key=lambda p: (p.name != "build", p.name))
        for build in builds:
            for name in _FILE_NAMES:
                if (build / name).is_file():
                    found.append(str(build / name))
    system = ctypes.util.find_library("unchunk")
    if system:
        found.append(system)
    found.extend(_FILE_NAMES)
    return found


def _load() -> ctypes.CDLL:
    failures = []
    for path in candidates():
        try:
            library = ctypes.CDLL(path)
        except OSError as error:
            failures.append(f"{path}: {error}")
            continue
        version = library.unchunk_version_number()
        if version // 10000 != MINIMUM_VERSION // 10000 or version < MINIMUM_VERSION:
            failures.append(f"{path}: version {version}, not 1.x from 1.1 on")
            continue
        try:
            for name, (result, arguments) in _CALLS.items():
                call = getattr(library, name)
                call.restype = result
                call.argtypes = arguments
        except AttributeError as error:
            failures.append(f"{path}: {error}")
            continue
        return library
    raise ImportError("libunchunk not found; set UNCHUNK_LIBRARY to its path:\n  "
                      + "\n  ".join(failures))


lib = _load()


def path_argument(path: str | bytes | os.PathLike) -> bytes:
    """A path as the library takes it: the file system's bytes, UTF-8 on
    Windows."""
    if _WINDOWS:
        return os.fspath(path).encode("utf-8") if not isinstance(path, bytes) else path
    return os.fsencode(path)
