#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Whole-run packing times of unchunk-pack beside tar piped to the peer compressors.

    bench/pack_bench.py [--runs N] [--packer PATH] [--scratch DIR] [--skip NAME]... DIR

Packs DIR with unchunk-pack at every level and at the default level with one
thread and with all of them, and runs `tar -cf - | lz4 -1`, `| lz4 -9`,
`| gzip -6`, `| zstd -3` and `| zstd -19` on the same directory, each
writing its output to a file in the scratch directory. After a warm-up of
each, N rounds (default 5) run every command in turn, so a change in the
machine's load falls on all of them alike. Prints each command's median
wall time, input MB/s, output size and ratio, and its time and size as
ratios to `tar | lz4 -9`. Peers whose tool is missing are left out.
"""
import argparse
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LEVELS = range(1, 6)
DEFAULT_LEVEL = 3
REFERENCE = "tar | lz4 -9"


def input_bytes(directory):
    total = 0
    for parent, _, files in os.walk(directory):
        for name in files:
            path = os.path.join(parent, name)
            if os.path.isfile(path) and not os.path.islink(path):
                total += os.path.getsize(path)
    return total


def commands(packer, directory, scratch):
    """(name, shell command, output file) for every run."""
    parent, name = os.path.split(os.path.abspath(directory))
    runs = []
    for level in LEVELS:
        out = os.path.join(scratch, f"level{level}.unchunk")
        runs.append((f"unchunk-pack --level {level}",
                     f"{shlex.quote(packer)} --quiet --level {level} {out} {shlex.quote(directory)}",
                     out))
    for threads in (1, os.cpu_count() or 1):
        out = os.path.join(scratch, f"threads{threads}.unchunk")
        runs.append((f"unchunk-pack --threads {threads}",
                     f"{shlex.quote(packer)} --quiet --threads {threads} {out} "
                     f"{shlex.quote(directory)}", out))
    tar = f"tar -cf - -C {shlex.quote(parent)} {shlex.quote(name)}"
    for tool, level in (("lz4", 1), ("lz4", 9), ("gzip", 6), ("zstd", 3), ("zstd", 19)):
        if shutil.which(tool) is None:
            print(f"({tool} not found: tar | {tool} -{level} left out)", file=sys.stderr)
            continue
        out = os.path.join(scratch, f"tar.{tool}{level}")
        quiet = "-q" if tool != "gzip" else ""
        runs.append((f"tar | {tool} -{level}", f"{tar} | {tool} -{level} {quiet} -c > {out}", out))
    return runs


def timed(command):
    start = time.perf_counter()
    done = subprocess.run(["bash", "-o", "pipefail", "-c", command], stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"failed with status {done.returncode}: {command}")
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("directory")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--packer", default=os.path.join(ROOT, "build", "unchunk-pack"))
    parser.add_argument("--scratch", help="where outputs go (default: a temporary directory)")
    parser.add_argument("--skip", action="append", default=[],
                        help="leave out the runs whose name contains this (repeatable)")
    args = parser.parse_args()

    size = input_bytes(args.directory)
    scratch = args.scratch or tempfile.mkdtemp(prefix="pack-bench-")
    os.makedirs(scratch, exist_ok=True)
    runs = [r for r in commands(args.packer, args.directory, scratch)
            if not any(s in r[0] for s in args.skip)]
    times = {name: [] for name, _, _ in runs}
    for name, command, _ in runs:  # warm-up: the tree in the page cache, every tool loaded
        timed(command)
    for _ in range(args.runs):
        for name, command, _ in runs:
            times[name].append(timed(command))
    sizes = {name: os.path.getsize(out) for name, _, out in runs}
    medians = {name: statistics.median(t) for name, t in times.items()}

    print(f"{args.directory}: {size / 1e6:.1f} MB, median of {args.runs} alternating runs, "
          f"load average {os.getloadavg()[0]:.2f}")
    print(f"{'command':<28}{'time s':>9}{'MB/s':>9}{'output MB':>12}{'ratio':>8}"
          f"{'time/lz4-9':>12}{'size/lz4-9':>12}")
    for name, _, _ in runs:
        line = (f"{name:<28}{medians[name]:>9.2f}{size / medians[name] / 1e6:>9.1f}"
                f"{sizes[name] / 1e6:>12.2f}{sizes[name] / size:>8.3f}")
        if REFERENCE in medians:
            line += (f"{medians[name] / medians[REFERENCE]:>12.2f}"
                     f"{sizes[name] / sizes[REFERENCE]:>12.3f}")
        print(line)
    if not args.scratch:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
