# SPDX-License-Identifier: MIT
"""unchunk.repack as unchunk-pack --like, and examples/repack_one.py, which
repacks an archive with one entry replaced, against the packer's own run on
the same edit."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys

from support import (REPOSITORY, ScratchTest, japanese_files, make_tree, plain_files, run,
                     text_lines, unchunk)

EXAMPLE = REPOSITORY / "examples" / "repack_one.py"


class RepackOne(ScratchTest):
    def test_the_example_replaces_one_entry_as_unchunk_pack_like_does(self) -> None:
        # (case, the tree, the names' encoding, the entry replaced)
        cases = [
            ("plain", plain_files(), None, "dir\\sub\\c.txt"),
            ("cp932 names", japanese_files(), "cp932", "日本\\ファイル.txt"),
        ]
        new_content = text_lines(500, 3) + b"edited\n"
        for case, files, encoding, name in cases:
            with self.subTest(case):
                place = self.scratch / case
                make_tree(place / "tree", files)
                original = place / "original.unchunk"
                code_page = ["-e", encoding] if encoding else []
                run("unchunk-pack", "-q", *code_page, original, place / "tree")
                (place / "new").write_bytes(new_content)
                ours = place / "ours.unchunk"
                subprocess.run([sys.executable, str(EXAMPLE), *code_page, original, name,
                                place / "new", ours], check=True, capture_output=True)
                # The packer's own run on the same edit of the same tree.
                (place / "tree" / name.replace("\\", "/")).write_bytes(new_content)
                expected = place / "expected.unchunk"
                run("unchunk-pack", "-q", *code_page, "--like", original, expected,
                    place / "tree")
                self.assertEqual(ours.read_bytes(), expected.read_bytes())
                with unchunk.open(ours, encoding) as edited, \
                        unchunk.open(original, encoding) as before:
                    for after, was in zip(edited.entries(), before.entries(), strict=True):
                        self.assertEqual(after.stored_name, was.stored_name)
                        self.assertEqual(after.read(),
                                         new_content if after.name == name else was.read())


class Repack(ScratchTest):
    def setUp(self) -> None:
        super().setUp()
        make_tree(self.scratch / "tree", plain_files())
        self.original = self.scratch / "original.unchunk"
        unchunk.pack(self.original, self.scratch / "tree")
        with unchunk.open(self.original) as original:
            self.names = [e.name for e in original]

    def edited_tree(self, name: str, missing: bool, new: bool) -> os.PathLike:
        tree = self.scratch / name
        shutil.copytree(self.scratch / "tree", tree)
        if missing:
            os.remove(tree / "dir.txt")
        if new:
            (tree / "new.txt").write_bytes(b"new")
        return tree

    def test_a_tree_that_differs_is_refused_unless_told_what_to_do(self) -> None:
        archive = self.scratch / "out.unchunk"
        with self.assertRaises(unchunk.TreeMismatchError) as raised:
            unchunk.repack(self.original, archive, self.edited_tree("edited", True, True))
        self.assertEqual(raised.exception.code, -60)
        self.assertIn("missing: dir.txt", raised.exception.detail)
        self.assertIn("new.txt", raised.exception.detail)
        self.assertFalse(archive.exists())
        kept = [name for name in self.names if name != "dir.txt"]
        # (case, the tree's edits, the options, the entries written or None)
        cases = [
            ("missing, dropped", (True, False), {"drop_missing": True}, kept),
            ("missing, new ones added", (True, False), {"add_new": True}, None),
            ("new, added", (False, True), {"add_new": True}, self.names + ["new.txt"]),
            ("new, missing dropped", (False, True), {"drop_missing": True}, None),
            ("both", (True, True), {"drop_missing": True, "add_new": True}, kept + ["new.txt"]),
        ]
        for case, (missing, new), options, names in cases:
            with self.subTest(case):
                tree = self.edited_tree(case, missing, new)
                archive = self.scratch / (case + ".unchunk")
                if names is None:
                    with self.assertRaises(unchunk.TreeMismatchError):
                        unchunk.repack(self.original, archive, tree, **options)
                    self.assertFalse(archive.exists())
                    continue
                unchunk.repack(self.original, archive, tree, **options)
                with unchunk.open(archive) as repacked:
                    self.assertEqual([e.name for e in repacked], names)


if __name__ == "__main__":
    import unittest

    unittest.main()
