# SPDX-License-Identifier: MIT
"""unchunk.pack: unchunk-pack's archive byte for byte from the same tree and
options, whether it lists the tree itself or is handed the entries; and what
a refused entry leaves."""

from __future__ import annotations

import os
import pathlib

from support import (ScratchTest, japanese_files, make_tree, plain_files, run, text_lines,
                     unchunk)

# (case, pack()'s options, unchunk-pack's, the tree)
OPTION_CASES = [
    ("defaults", {}, [], plain_files()),
    ("level 1", {"level": 1}, ["--level", "1"], plain_files()),
    ("level 5, small blocks, no dedupe", {"level": 5, "block_size": 4096, "dedupe": False},
     ["--level", "5", "--block-size", "4096", "--no-dedupe"], plain_files()),
    ("match price", {"match_price": 30}, ["--match-price", "30"], plain_files()),
    ("stored", {"store": True}, ["--store"], plain_files()),
    ("names as their UTF-8 bytes", {}, [], japanese_files()),
    ("names in cp932", {"encoding": "cp932"}, ["-e", "cp932"], japanese_files()),
]


class PackLikeUnchunkPack(ScratchTest):
    def test_a_tree_packs_as_unchunk_pack_packs_it(self) -> None:
        for case, options, arguments, files in OPTION_CASES:
            with self.subTest(case):
                tree = self.scratch / case / "tree"
                make_tree(tree, files)
                expected = self.scratch / case / "cli.unchunk"
                run("unchunk-pack", "-q", *arguments, expected, tree)
                ours = self.scratch / case / "py.unchunk"
                self.assertEqual(unchunk.pack(ours, tree, **options), len(files))
                self.assertEqual(ours.read_bytes(), expected.read_bytes())
                # The same entries handed over in the packer's order.
                handed = self.scratch / case / "handed.unchunk"
                entries = [(name, pathlib.Path(os.fsdecode(path)).read_bytes())
                           for name, path in unchunk.tree_files(tree)]
                unchunk.pack(handed, entries, **options)
                self.assertEqual(handed.read_bytes(), expected.read_bytes())

    def test_links_special_files_and_the_archive_itself_are_left_out(self) -> None:
        tree = self.scratch / "tree"
        make_tree(tree, {"a.txt": text_lines(50, 7), "sub/b.txt": b"b"})
        os.symlink("a.txt", tree / "link.txt")
        os.mkfifo(tree / "fifo")
        archive = tree / "out.unchunk"
        archive.write_bytes(b"an archive it replaces")
        unchunk.pack(archive, tree)
        ours = archive.read_bytes()
        with unchunk.open(ours) as packed:
            self.assertEqual([e.name for e in packed], ["a.txt", "sub\\b.txt"])
        archive.write_bytes(b"an archive it replaces")
        run("unchunk-pack", "-q", archive, tree)
        self.assertEqual(ours, archive.read_bytes())

    def test_entries_go_in_in_the_order_given(self) -> None:
        archive = self.scratch / "given.unchunk"
        unchunk.pack(archive, [("z/b", b"1"), (b"a", bytearray(b"22")), ("m/a", b"333")])
        with unchunk.open(archive) as packed:
            self.assertEqual([(e.name, e.read()) for e in packed],
                             [("z\\b", b"1"), ("a", b"22"), ("m\\a", b"333")])


class PackRefusals(ScratchTest):
    # (case, the entry refused, the encoding, the error, its code)
    CASES = [
        ("too long to store", "x" * 140, None, unchunk.EntryNameError, -52),
        ("not in the encoding", "한국어.txt", "cp932", unchunk.EntryNameError, -53),
        ("0x5C as a second byte", "表.txt", "cp932", unchunk.EntryNameError, -54),
        ("no such encoding", "a", "no-such-code-page", unchunk.Error, -8),
    ]

    def test_a_refused_entry_leaves_the_file_that_stood_and_nothing_else(self) -> None:
        for case, name, encoding, error, code in self.CASES:
            with self.subTest(case):
                place = self.scratch / case
                place.mkdir()
                archive = place / "out.unchunk"
                archive.write_bytes(b"before")
                with self.assertRaises(error) as raised:
                    unchunk.pack(archive, [("ok.txt", b"fine"), (name, b"refused")],
                                 encoding=encoding)
                self.assertEqual(raised.exception.code, code)
                self.assertEqual(raised.exception.text, unchunk.error_text(code))
                self.assertEqual(archive.read_bytes(), b"before")
                self.assertEqual(os.listdir(place), ["out.unchunk"])


if __name__ == "__main__":
    import unittest

    unittest.main()
