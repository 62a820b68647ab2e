# SPDX-License-Identifier: MIT
"""unchunk.open: the entries as unchunk --json tells them, names in a code
page or as their bytes, content whole and streamed in any order, and
extraction with unchunk's safety."""

from __future__ import annotations

import os
import pathlib

from support import (ScratchTest, japanese_files, json_records, make_tree, plain_files, run,
                     text_lines, unchunk)

FIELDS = ("index", "name_hex", "crc", "size", "packed_size", "method", "offset")


class Entries(ScratchTest):
    def packed(self, files: dict[str, bytes], *arguments: str) -> os.PathLike:
        place = self.scratch / str(len(os.listdir(self.scratch)))
        tree = place / "tree"
        make_tree(tree, files)
        archive = place / "packed.unchunk"
        run("unchunk-pack", "-q", *arguments, archive, tree)
        return archive

    def test_entries_carry_the_fields_of_unchunk_json(self) -> None:
        japanese = {name.replace("/", "\\"): name for name in japanese_files()}
        # (case, the packer's options, open()'s encoding, unchunk's, the names)
        cases = [
            ("plain", [], None, [], None),
            ("UTF-8 names", [], None, [], sorted(japanese)),
            ("cp932 names read in cp932", ["-e", "cp932"], "cp932", ["-e", "cp932"],
             sorted(japanese)),
        ]
        for case, pack_options, encoding, list_options, names in cases:
            with self.subTest(case):
                files = plain_files() if names is None else japanese_files()
                archive = self.packed(files, *pack_options)
                records = json_records(archive, *list_options)
                with unchunk.open(archive, encoding=encoding) as opened:
                    entries = list(opened)
                self.assertEqual(len(entries), len(records))
                for entry, record in zip(entries, records):
                    for field in FIELDS:
                        self.assertEqual(getattr(entry, field), record[field], field)
                    self.assertEqual(entry.name, record["name"])
                    self.assertEqual(entry.stored_name, bytes.fromhex(record["name_hex"]))
                if names is not None:
                    self.assertEqual([e.name for e in entries], names)

    def test_names_that_are_not_utf8_are_their_bytes(self) -> None:
        archive = self.packed(japanese_files(), "-e", "cp932")
        with unchunk.open(archive) as opened:
            names = [e.name for e in opened]
        self.assertEqual(names, [n.replace("/", "\\").encode("cp932")
                                 for n in sorted(japanese_files())])

    def test_content_whole_and_streamed_in_any_order(self) -> None:
        files = plain_files()
        archive = self.packed(files, "--block-size", "4096")
        contents = {name.replace("/", "\\"): content for name, content in files.items()}
        for source in (archive, archive.read_bytes()):
            with unchunk.open(source) as opened:
                entries = opened.entries()
                # Backwards, so that each read goes back before the last.
                for entry in reversed(entries):
                    self.assertEqual(entry.read(), contents[entry.name], entry.name)
                    self.assertEqual(b"".join(entry.stream()), contents[entry.name])
                big = next(e for e in entries if e.name == "dir\\big.txt")
                blocks = list(big.stream())
                self.assertGreater(len(blocks), 1)
                self.assertTrue(all(len(block) <= 4096 for block in blocks))
                self.assertEqual(opened.test(), len(files))

    def test_a_stream_left_early_frees_its_archive(self) -> None:
        archive = self.packed({"big.txt": text_lines(40000, 997), "z": b"last"},
                              "--block-size", "4096")
        with unchunk.open(archive) as opened:
            big, last = opened.entries()
            for block in big.stream():
                break
            self.assertEqual(last.read(), b"last")
            stream = big.stream()
            next(stream)
            with self.assertRaises(RuntimeError):
                last.read()
            opened.close()
            with self.assertRaises(ValueError):
                list(stream)


class Extraction(ScratchTest):
    def setUp(self) -> None:
        super().setUp()
        self.files = plain_files()
        make_tree(self.scratch / "tree", self.files)
        self.archive = self.scratch / "packed.unchunk"
        unchunk.pack(self.archive, self.scratch / "tree")

    def tree_of(self, root: os.PathLike) -> dict[str, bytes]:
        found = {}
        for directory, _, names in os.walk(root):
            for name in names:
                path = os.path.join(directory, name)
                found[os.path.relpath(path, root)] = pathlib.Path(path).read_bytes()
        return found

    def test_every_entry_or_those_named(self) -> None:
        out = self.scratch / "all"
        with unchunk.open(self.archive) as opened:
            written = opened.extract(out)
            self.assertEqual(len(written), len(self.files))
            self.assertEqual(self.tree_of(out), self.files)
            some = self.scratch / "some"
            a_txt = next(e for e in opened if e.name == "a.txt")
            written = opened.extract(some, ["dir\\sub\\c.txt", a_txt, b"Z"])
        self.assertEqual([e.name for e in written], ["Z", "a.txt", "dir\\sub\\c.txt"])
        self.assertEqual(self.tree_of(some), {name: self.files[name]
                                              for name in ("Z", "a.txt", "dir/sub/c.txt")})

    def test_keep_leaves_a_file_that_stands(self) -> None:
        out = self.scratch / "out"
        make_tree(out, {"a.txt": b"mine", "Z": b"mine too"})
        with unchunk.open(self.archive) as opened:
            written = opened.extract(out, keep=True)
            self.assertNotIn("a.txt", [e.name for e in written])
            self.assertEqual((out / "a.txt").read_bytes(), b"mine")
            self.assertEqual((out / "copy.txt").read_bytes(), self.files["copy.txt"])
            opened.extract(out)
        self.assertEqual(self.tree_of(out), self.files)

    def test_a_refused_name_fails_alone(self) -> None:
        archive = self.scratch / "evil.unchunk"
        unchunk.pack(archive, [("..\\evil", b"out"), ("good", b"in"), ("a\\..\\..\\x", b"out")])
        inner = self.scratch / "outer" / "inner"
        with unchunk.open(archive) as opened:
            with self.assertRaises(unchunk.EntryNameError) as raised:
                opened.extract(inner)
        self.assertEqual(raised.exception.code, -41)
        self.assertEqual([(e.name, error.code) for e, error in raised.exception.failures],
                         [("..\\evil", -41), ("a\\..\\..\\x", -41)])
        self.assertEqual(self.tree_of(self.scratch / "outer"), {"inner/good": b"in"})


if __name__ == "__main__":
    import unittest

    unittest.main()
