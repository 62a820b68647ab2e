# SPDX-License-Identifier: MIT
"""Streaming an entry holds a few blocks, never the entry: a process that
streams one far larger than itself keeps its peak size."""

from __future__ import annotations

import json
import os
import subprocess
import sys

from support import REPOSITORY, ScratchTest

ENTRY_SIZE = 128 << 20

# Packs the one entry: content that compresses well, so that the archive,
# which the reader maps, stays small beside it.
PACKER = """
import random, sys
sys.path.insert(0, sys.argv[2])
import unchunk
pattern = random.Random(5).randbytes(4096)
unchunk.pack(sys.argv[1], [("large", pattern * (int(sys.argv[3]) // len(pattern)))], level=1)
"""

# Streams the archive's one entry and prints its length, its CRC-32 and the
# process's peak resident size (KiB) before and after. It pauses after the
# first block, as a slow consumer would, which a decoder not held back by it
# would use to run ahead to the entry's end.
STREAMER = """
import json, resource, sys, time, zlib
sys.path.insert(0, sys.argv[2])
import unchunk
with unchunk.open(sys.argv[1]) as archive:
    (entry,) = archive.entries()
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    length, crc = 0, 0
    for block in entry.stream():
        if length == 0:
            time.sleep(0.5)
        length += len(block)
        crc = zlib.crc32(block, crc)
    after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({"length": length, "crc": crc, "stored_crc": entry.crc,
                  "before": before, "after": after}))
"""


class StreamMemory(ScratchTest):
    def run_python(self, script: str, *arguments: object) -> str:
        return subprocess.run([sys.executable, "-c", script, *map(str, arguments)],
                              capture_output=True, check=True, text=True).stdout

    def test_a_large_entry_streams_in_bounded_memory(self) -> None:
        archive = self.scratch / "large.unchunk"
        # Each in a process of its own: a process's peak size carries over
        # into the processes it starts, so none of them may have held the
        # entry.
        module = REPOSITORY / "python"
        self.run_python(PACKER, archive, module, ENTRY_SIZE)
        self.assertLess(os.path.getsize(archive), ENTRY_SIZE // 16)
        measured = json.loads(self.run_python(STREAMER, archive, module))
        self.assertEqual(measured["length"], ENTRY_SIZE)
        self.assertEqual(measured["crc"], measured["stored_crc"])
        grown = (measured["after"] - measured["before"]) * 1024
        self.assertLess(grown, ENTRY_SIZE // 8, f"the peak grew by {grown} bytes")


if __name__ == "__main__":
    import unittest

    unittest.main()
