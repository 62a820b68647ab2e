# SPDX-License-Identifier: MIT
"""Damaged archives raise the error of their damage: the structure's stops
the reading where it stands, an entry's content is that entry's alone."""

from __future__ import annotations

from support import ScratchTest, noise, text_lines, unchunk


def packed() -> bytes:
    """Two entries sharing one compressed stream, then a stored one."""
    import tempfile, pathlib  # noqa: E401

    with tempfile.TemporaryDirectory() as place:
        archive = pathlib.Path(place) / "a.unchunk"
        text = text_lines(400, 17)
        unchunk.pack(archive, [("one.txt", text), ("copy.txt", text),
                               ("noise.bin", noise(2000, 9))])
        return archive.read_bytes()


ARCHIVE = packed()
with unchunk.open(ARCHIVE) as _opened:
    ONE, COPY, NOISE = _opened.entries()


def flipped(at: int) -> bytes:
    damaged = bytearray(ARCHIVE)
    damaged[at] ^= 0xFF
    return bytes(damaged)


class Damage(ScratchTest):
    def test_the_structure_s_damage_stops_the_reading(self) -> None:
        # (case, the archive, its error's code, the entries read before it)
        # A chunk's header is its type and its payload's length, 4 bytes
        # each, little-endian; type 1 is a file table.
        cases = [
            ("a chunk header cut", ARCHIVE[:2], -20, 0),
            ("a chunk past the end", ARCHIVE[:-1], -21, 0),
            ("a chunk header cut after the entries", ARCHIVE + b"\x02\x00", -20, 3),
            ("an empty file table", ARCHIVE + bytes([1, 0, 0, 0, 0, 0, 0, 0]), -22, 3),
        ]
        for case, archive, code, before in cases:
            with self.subTest(case), unchunk.open(archive) as opened:
                read = []
                with self.assertRaises(unchunk.StructureError) as raised:
                    for entry in opened:
                        read.append(entry)
                self.assertEqual(raised.exception.code, code)
                self.assertEqual(len(read), before)
                # Every later call says so again.
                with self.assertRaises(unchunk.StructureError):
                    opened.test()

    def test_an_entry_s_damage_is_its_own(self) -> None:
        # (case, the archive, the error, its code, the entries found bad)
        cases = [
            ("a damaged stream", flipped(ONE.offset + ONE.packed_size // 2),
             unchunk.ContentError, -31, ["one.txt", "copy.txt"]),
            ("a checksum that differs", flipped(NOISE.offset + 100),
             unchunk.ChecksumError, -33, ["noise.bin"]),
        ]
        for case, archive, error, code, bad in cases:
            with self.subTest(case), unchunk.open(archive) as opened:
                with self.assertRaises(error) as raised:
                    opened.test()
                self.assertEqual(raised.exception.code, code)
                self.assertEqual([e.name for e, _ in raised.exception.failures], bad)
                for entry in opened:
                    if entry.name in bad:
                        with self.assertRaises(error) as read:
                            entry.read()
                        self.assertEqual(read.exception.entry.name, entry.name)
                        with self.assertRaises(error):
                            b"".join(entry.stream())
                    else:
                        self.assertEqual(len(entry.read()), entry.size)

    def test_a_checksum_unchecked_gives_the_content(self) -> None:
        with unchunk.open(flipped(NOISE.offset + 100)) as opened:
            entry = opened.entries()[2]
            content = entry.read(check_crc=False)
            self.assertEqual(b"".join(entry.stream(check_crc=False)), content)
        self.assertEqual(content, flipped(NOISE.offset + 100)[NOISE.offset:][:NOISE.size])

    def test_what_is_no_archive(self) -> None:
        (self.scratch / "empty").write_bytes(b"")
        cases = [
            ("empty bytes", b"", unchunk.NotArchiveError, -4),
            ("an empty file", self.scratch / "empty", unchunk.NotArchiveError, -4),
            ("a directory", self.scratch, unchunk.NotArchiveError, -4),
            ("no file", self.scratch / "missing", unchunk.HostError, -3),
        ]
        for case, source, error, code in cases:
            with self.subTest(case):
                with self.assertRaises(error) as raised:
                    unchunk.open(source)
                self.assertEqual(raised.exception.code, code)
                self.assertIsInstance(raised.exception, unchunk.Error)


if __name__ == "__main__":
    import unittest

    unittest.main()
