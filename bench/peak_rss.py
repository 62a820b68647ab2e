#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Peak resident memory of unchunk on an archive that claims what it does not hold.

    bench/peak_rss.py [--build DIR] [--before PATH] [--runs N] [--payload BYTES] [--decoded BYTES]

Writes, with build/hostile_archive (bench/hostile_archive.cpp), an archive of
one compressed entry whose block header claims DECODED bytes (default
4,290,000,000) over PAYLOAD bytes (default 66,000,000) that the decoder
rejects at the first item, then runs unchunk on it N times (default 3) in a
fresh directory and prints the median peak resident set, wall time and system
time of a run, and its exit status. With --before, another unchunk binary
(one built before a change) runs in the same rounds, alternating. The archive
itself is mapped whole, so a run cannot come below its size; what lies above
it is memory committed on the header's word alone.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def measured(command, cwd):
    """Exit status, peak RSS (bytes), wall and system seconds of one run."""
    start = time.perf_counter()
    with open(os.devnull, "wb") as devnull:
        child = subprocess.Popen(command, cwd=cwd, stdout=devnull)
        _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    # ru_maxrss is in KiB on Linux.
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss * 1024, wall, usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--before", help="another unchunk binary to run in the same rounds")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--payload", type=int, default=66_000_000)
    parser.add_argument("--decoded", type=int, default=4_290_000_000)
    args = parser.parse_args()

    binaries = {"unchunk": os.path.join(args.build, "unchunk")}
    if args.before:
        binaries["unchunk (before)"] = args.before
    maker = os.path.join(args.build, "hostile_archive")
    for path in [maker, *binaries.values()]:
        if not os.access(path, os.X_OK):
            sys.exit(f"peak_rss: {path} is missing; build with -DUNCHUNK_BENCH=ON -DUNCHUNK_TESTS=ON")

    scratch = tempfile.mkdtemp(prefix="peak-rss.")
    try:
        archive = os.path.join(scratch, "hostile.unchunk")
        subprocess.run([maker, archive, str(args.payload), str(args.decoded)], check=True)
        print(f"archive: {os.path.getsize(archive):,} bytes, block claims {args.decoded:,} decoded")
        results = {name: [] for name in binaries}
        for _ in range(args.runs):
            for name, binary in binaries.items():
                out = os.path.join(scratch, "out")
                os.mkdir(out)
                results[name].append(measured([binary, archive], out))
                shutil.rmtree(out)
        print(f"{'':18} {'status':>6} {'peak RSS MB':>12} {'wall s':>8} {'system s':>9}")
        for name, runs in results.items():
            statuses = sorted({r[0] for r in runs})
            rss = statistics.median(r[1] for r in runs) / 1e6
            wall = statistics.median(r[2] for r in runs)
            system = statistics.median(r[3] for r in runs)
            print(f"{name:18} {','.join(map(str, statuses)):>6} {rss:12.1f} {wall:8.3f} {system:9.3f}")
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
