#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""unchunk's option modes timed beside a full extraction and beside lz4.

    bench/modes_bench.py [--runs N] [--corpora DIR] [--build DIR] [--scratch DIR] [tree] [big]

For each corpus made by bench/make_corpora.sh, in alternating rounds (median
of N, default 7): `unchunk ARCHIVE` extracting into a fresh directory,
`unchunk -l ARCHIVE`, `unchunk -tq ARCHIVE`, `unchunk -p ARCHIVE` to
/dev/null and into a pipe read by `cat`, and `lz4 -dc` of the corpus's whole
content (NAME.cat compressed with `lz4 -1` into the scratch directory once)
to /dev/null and into the same kind of pipe. Prints the medians and the
ratios the modes are judged by: -l against the extraction, -p against lz4.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def timed(command, cwd):
    """Wall time and CPU time (user + system, of the pipe's reader too) of one
    run; on a shared machine the CPU time is the steadier of the two."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    # -t's summary line goes to standard error at every run.
    done = subprocess.run(command, cwd=cwd, shell=isinstance(command, str),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit(f"{command} failed with status {done.returncode}")
    return elapsed, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--corpora", default=os.path.join(ROOT, "bench-out"))
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--scratch", help="where extractions and the lz4 file go (default: beside the corpora)")
    parser.add_argument("names", nargs="*", default=["tree", "big"])
    args = parser.parse_args()
    unchunk = os.path.join(os.path.abspath(args.build), "unchunk")
    scratch_root = os.path.abspath(args.scratch or os.path.join(args.corpora, f"modes-{os.getpid()}"))
    os.makedirs(scratch_root, exist_ok=True)
    out = os.path.join(scratch_root, "out")
    for name in args.names:
        archive = os.path.join(os.path.abspath(args.corpora), name + ".unchunk")
        lz4_file = os.path.join(scratch_root, name + ".cat.lz4")
        if not os.path.exists(lz4_file):
            subprocess.run(["lz4", "-1", "-q", "-f", os.path.join(args.corpora, name + ".cat"), lz4_file],
                           check=True)

        def extract():
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            return timed([unchunk, archive], out)

        runs = {
            "unchunk (extract)": extract,
            "unchunk -l": lambda: timed([unchunk, "-l", archive], scratch_root),
            "unchunk -tq": lambda: timed([unchunk, "-tq", archive], scratch_root),
            "unchunk -p >null": lambda: timed([unchunk, "-p", archive], scratch_root),
            "lz4 -dc >null": lambda: timed(["lz4", "-dc", lz4_file], scratch_root),
            "unchunk -p | cat": lambda: timed(f"'{unchunk}' -p '{archive}' | cat >/dev/null", scratch_root),
            "lz4 -dc | cat": lambda: timed(f"lz4 -dc '{lz4_file}' | cat >/dev/null", scratch_root),
        }
        times = {tool: [] for tool in runs}
        cpu = {tool: [] for tool in runs}
        for run in runs.values():  # warm-up: page cache, binaries
            run()
        order = list(runs.items())
        for round_number in range(args.runs):
            shift = round_number % len(order)
            for tool, run in order[shift:] + order[:shift]:
                elapsed, used = run()
                times[tool].append(elapsed)
                cpu[tool].append(used)
        median = {tool: statistics.median(t) for tool, t in times.items()}
        median_cpu = {tool: statistics.median(t) for tool, t in cpu.items()}
        print(f"== {name}: median of {args.runs} runs, alternating (wall, then CPU user + system)")
        for tool, m in median.items():
            print(f"  {tool:18s} {m:8.3f} s  (range {min(times[tool]):.3f}-{max(times[tool]):.3f})"
                  f"  {median_cpu[tool]:8.3f} s CPU")
        for label, a, b in (("-l / extract      ", "unchunk -l", "unchunk (extract)"),
                            ("-p / lz4 -dc, null", "unchunk -p >null", "lz4 -dc >null"),
                            ("-p / lz4 -dc, pipe", "unchunk -p | cat", "lz4 -dc | cat")):
            print(f"  {label} = {median[a] / median[b]:.4f} wall, {median_cpu[a] / median_cpu[b]:.4f} CPU")
    shutil.rmtree(scratch_root, ignore_errors=True)


if __name__ == "__main__":
    main()
