#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Whole-run extraction times of unchunk beside the peer tools, runs alternating.

    bench/extract_bench.py [--runs N] [--corpora DIR] [--build DIR] [--before PATH] [tree] [big]

For each corpus made by bench/make_corpora.sh: a warm-up run of every tool,
then N rounds (default 7) in which each tool extracts into a fresh directory
on the same file system as the corpora, in turn, each round starting with the
next tool so that every tool takes every place (N is rounded up to whole
turns). Output is removed (and synced) between runs, untimed. Prints the
median wall time and the median CPU time (user + system) of each tool and
unchunk's ratios to each peer, then the heap peak of an unchunk run beside its
largest entry.

fs_floor (bench/fs_floor.cpp) runs in turn with the others: the extractor's
own per-entry disk work with nothing decoded, so unchunk / fs_floor is how far
a whole run is from what its disk work costs. --build takes unchunk, fs_floor
and the heap-peak library from another build directory; --before adds another
unchunk binary (one built before a change) to the rounds, so that before and
after alternate under the same load.
"""
import argparse
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
UNCHUNK = os.path.join(ROOT, "build", "unchunk")
FS_FLOOR = os.path.join(ROOT, "build", "fs_floor")
HEAP_PEAK = os.path.join(ROOT, "build", "libheap_peak.so")
BEFORE = None


def tools(corpora, name):
    base = os.path.join(corpora, name)
    runs = {
        "unchunk": lambda d: ([UNCHUNK, base + ".unchunk"], d),
        "fs_floor": lambda d: ([FS_FLOOR, base + ".unchunk"], d),
    }
    if BEFORE:
        runs["unchunk (before)"] = lambda d: ([BEFORE, base + ".unchunk"], d)
    runs |= {
        "tar -xf": lambda d: (["tar", "-xf", base + ".tar"], d),
        "tar -I lz4 -xf": lambda d: (["tar", "-I", "lz4", "-xf", base + ".tar.lz4"], d),
    }
    if name == "big":
        runs["lz4 -d"] = lambda d: (["lz4", "-d", "-f", "-q", base + ".tar.lz4", "big.tar"], d)
    return runs


def timed(command, cwd):
    """Wall time and CPU time (user + system) of one run. On a shared machine
    the CPU time is the steadier of the two: it leaves out the waits for a
    core."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit(f"{command[0]} failed with status {done.returncode}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return elapsed, cpu


def fresh(scratch):
    shutil.rmtree(scratch, ignore_errors=True)
    subprocess.run(["sync"])
    os.makedirs(scratch)
    return scratch


def heap_peak(corpora, name, scratch):
    peak_file = os.path.join(corpora, "heap-peak.txt")
    env = dict(os.environ, LD_PRELOAD=HEAP_PEAK, HEAP_PEAK_FILE=peak_file)
    listing = subprocess.run([UNCHUNK, os.path.join(corpora, name + ".unchunk")], cwd=fresh(scratch),
                             env=env, stdout=subprocess.PIPE, check=True).stdout.decode("latin-1")
    largest = max((int(m.group(1)) for m in re.finditer(r" len=(\d+)/", listing)), default=0)
    with open(peak_file) as f:
        peak = int(f.read())
    return peak, largest


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--corpora", default=os.path.join(ROOT, "bench-out"))
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--before", help="another unchunk binary to run in the same rounds")
    parser.add_argument("--only", help="comma-separated tools to run (default: all)")
    parser.add_argument("names", nargs="*", default=["tree", "big"])
    args = parser.parse_args()
    global UNCHUNK, FS_FLOOR, HEAP_PEAK, BEFORE
    build = os.path.abspath(args.build)
    UNCHUNK = os.path.join(build, "unchunk")
    FS_FLOOR = os.path.join(build, "fs_floor")
    HEAP_PEAK = os.path.join(build, "libheap_peak.so")
    BEFORE = os.path.abspath(args.before) if args.before else None
    # One scratch directory per run, so that runs side by side stay apart.
    scratch = os.path.join(args.corpora, f"scratch-{os.getpid()}")
    for name in args.names:
        runs = tools(args.corpora, name)
        if args.only:
            runs = {t: r for t, r in runs.items() if t in args.only.split(",") or t == "unchunk"}
        times = {tool: [] for tool in runs}
        cpu = {tool: [] for tool in runs}
        for tool, make in runs.items():  # warm-up: page cache, binaries
            timed(*make(fresh(scratch)))
        order = list(runs.items())
        # Whole turns of the rotation, so that every tool starts as many rounds.
        rounds = -(-args.runs // len(order)) * len(order)
        for round_number in range(rounds):
            # Each round starts with the next tool: the first run after the
            # previous round's output is removed pays for the memory the
            # kernel is still taking back, which would fall on one tool alone.
            shift = round_number % len(order)
            for tool, make in order[shift:] + order[:shift]:
                elapsed, used = timed(*make(fresh(scratch)))
                times[tool].append(elapsed)
                cpu[tool].append(used)
        print(f"== {name}: median of {rounds} runs, alternating")
        median = {tool: statistics.median(t) for tool, t in times.items()}
        median_cpu = {tool: statistics.median(t) for tool, t in cpu.items()}
        for tool, m in median.items():
            spread = f"{min(times[tool]):.3f}-{max(times[tool]):.3f}"
            ratio = "" if tool == "unchunk" else f"   unchunk / {tool} = {median['unchunk'] / m:.2f}"
            print(f"  {tool:16s} {m:8.3f} s  (range {spread}){ratio}")
        for tool, m in median_cpu.items():
            ratio = "" if tool == "unchunk" else f"   unchunk / {tool} = {median_cpu['unchunk'] / m:.2f}"
            print(f"  {tool:16s} {m:8.3f} s of CPU (user + system){ratio}")
        peak, largest = heap_peak(args.corpora, name, scratch)
        print(f"  heap peak {peak} bytes; largest entry {largest} bytes; "
              f"peak - largest = {(peak - largest) / 1024:.0f} KiB")
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
