#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Whole runs of unchunk on names crafted to collide in its name tables, beside ordinary names.

    bench/name_table_bench.py [--build DIR] [--before PATH] [--count N] [--runs R] [--kind K] [--scratch DIR]

Writes, with build/colliding_names (bench/colliding_names.cpp), archives of N
empty entries (default 300,000) whose 12-character names all share the low 21
bits of 64-bit FNV-1a, the fixed hash the extractor's tables of written names
and of made directories once used, and archives of N ordinary names of the
same length and shape. Two forms: `files` (each entry a file at the top, which
fills the table of written names) and `dirs` (each entry NAME\\f, which makes
the directory NAME: the table of made directories, and the written names
too, since NAME\\f shares NAME's low bits). Each archive is extracted R times
(default 3) in a fresh directory with `unchunk -q -d OUT ARCHIVE`; the `dirs`
archives also with the one-argument `unchunk ARCHIVE`, which keeps no written
names, so only the made directories are in play. The table gives the median
wall and CPU (user + system) seconds of each, and the ratio of crafted to
ordinary. With --before, another unchunk binary (one built before a change)
runs the same rounds; the old tables' cost grows with the square of N, so
give that one a smaller --count, or compare the builds on --kind ordinary
alone.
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

# (label, archive form, whether the run names an output directory)
RUNS = [
    ("files, -q -d", "files", True),
    ("dirs, -q -d", "dirs", True),
    ("dirs, plain", "dirs", False),
]


def measured(command, cwd):
    """Exit status, wall and CPU (user + system) seconds of one run."""
    start = time.perf_counter()
    with open(os.devnull, "wb") as devnull:
        child = subprocess.Popen(command, cwd=cwd, stdout=devnull)
        _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    return os.waitstatus_to_exitcode(status), wall, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--before", help="another unchunk binary to run in the same rounds")
    parser.add_argument("--count", type=int, default=300_000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--scratch", help="directory for the archives and outputs (a tmpfs is fastest)")
    parser.add_argument(
        "--kind",
        choices=("crafted", "ordinary"),
        action="append",
        help="run only these names (repeatable): ordinary alone compares builds at a large N",
    )
    args = parser.parse_args()
    kinds = args.kind or ["ordinary", "crafted"]

    binaries = {"unchunk": os.path.abspath(os.path.join(args.build, "unchunk"))}
    if args.before:
        binaries["before"] = os.path.abspath(args.before)
    maker = os.path.join(args.build, "colliding_names")
    for path in [maker, *binaries.values()]:
        if not os.access(path, os.X_OK):
            sys.exit(f"name_table_bench: {path} is missing; build with -DUNCHUNK_BENCH=ON -DUNCHUNK_TESTS=ON")

    scratch = tempfile.mkdtemp(prefix="name-table-bench.", dir=args.scratch)
    try:
        archives = {}
        for form in ("files", "dirs"):
            for kind in kinds:
                path = os.path.join(scratch, f"{form}-{kind}.unchunk")
                subprocess.run([maker, form, kind, str(args.count), path], check=True)
                archives[form, kind] = path
        # Rounds alternate the binaries, forms and kinds, so that a change in
        # the machine's load falls on all of them alike.
        results = {}
        for _ in range(args.runs):
            for name, binary in binaries.items():
                for label, form, to_dir in RUNS:
                    for kind in kinds:
                        out = os.path.join(scratch, "out")
                        os.mkdir(out)
                        archive = archives[form, kind]
                        command = [binary, "-q", "-d", out, archive] if to_dir else [binary, archive]
                        results.setdefault((name, label, kind), []).append(measured(command, out))
                        # rm is several times faster than shutil.rmtree on
                        # hundreds of thousands of entries.
                        subprocess.run(["rm", "-rf", out], check=True)
        print(f"{args.count:,} empty entries; median of {args.runs} runs")
        print(f"{'':9} {'run':14} {'kind':9} {'status':>6} {'wall s':>8} {'CPU s':>8}")
        for name in binaries:
            for label, _, _ in RUNS:
                medians = {}
                for kind in kinds:
                    runs = results[name, label, kind]
                    statuses = ",".join(map(str, sorted({r[0] for r in runs})))
                    wall = statistics.median(r[1] for r in runs)
                    cpu = statistics.median(r[2] for r in runs)
                    medians[kind] = (wall, cpu)
                    print(f"{name:9} {label:14} {kind:9} {statuses:>6} {wall:8.3f} {cpu:8.3f}")
                if len(medians) < 2:
                    continue
                (ow, oc), (cw, cc) = medians["ordinary"], medians["crafted"]
                print(f"{name:9} {label:14} {'ratio':9} {'':6} {cw / ow:8.2f} {cc / oc:8.2f}")
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
