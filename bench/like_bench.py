#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Whole-run times of unchunk-pack --like with one file changed, beside a copy and a fresh pack.

    bench/like_bench.py [--runs N] [--size MB] [--build DIR] [--packer PATH]
                        [--before PATH] [--scratch DIR] [--keep]

Writes a tree of about --size MB (default 1000) the same way every time, no
download: sources and text that compress, binaries of which two thirds
compress, and random bytes that do not, from a few KB to a few MB a file. Packs it
with unchunk-pack, extracts the archive with unchunk -d, and changes the bytes
of one incompressible file of that tree in place. Then, after a warm-up of
each, N rounds (default 5) run in turn, each round starting with the next
command:

    like     unchunk-pack --like orig.unchunk new.unchunk TREE
    cp       cp orig.unchunk copy.unchunk (as cp chooses: it says how below)
    cp-never cp --reflink=never orig.unchunk copy.unchunk
    cat      cat orig.unchunk > copy.unchunk, a copy through user space
    cp+sync  cp orig.unchunk copy.unchunk && sync copy.unchunk: the copy on
             the disk, as unchunk-pack leaves its archive before renaming it
    pack     unchunk-pack fresh.unchunk TREE, at the default level and threads
    before   unchunk-pack --like as `like`, with the packer --before names

Each output is removed before its run, untimed, and the file system synced,
so a run neither overwrites a file nor waits for the write-back of another's.
Prints the median wall and CPU (user + system) seconds of each and the ratios
like / each other command, of the medians and the median of the per-round
ratios.
"""
import argparse
import hashlib
import os
import random
import re
import resource
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEED = 20240611
MB = 10**6
# Random bytes for the incompressible files, each a slice at its own offset:
# none compresses, no two are equal, and making them costs one hash stream.
POOL_SIZE = 64 << 20
WORDS = ("int char const static return struct for while if else size_t uint8_t "
         "buffer length offset entry archive chunk table name data read write "
         "file path error count index value result state block stream bytes "
         "the of and to in is that it with as for on be at by this from").split()


def source_lines(rng, count):
    lines = []
    for _ in range(count):
        shape = rng.randrange(4)
        w = rng.choices(WORDS, k=6)
        n = rng.randrange(1000)
        if shape == 0:
            lines.append(f"    {w[0]} {w[1]}_{w[2]} = {w[3]}({w[4]}, {n});")
        elif shape == 1:
            lines.append(f"    if ({w[0]} < {w[1]}->{w[2]}) return {w[3]}_{w[4]};")
        elif shape == 2:
            lines.append("// " + " ".join(rng.choices(WORDS, k=rng.randrange(4, 14))))
        else:
            lines.append(f"{w[0]} {w[1]}_{w[2]}({w[3]} {w[4]}, {w[5]} *out) {{")
    return [(line + "\n").encode() for line in lines]


def text_file(rng, lines, size):
    start = rng.randrange(len(lines))
    out, have, i = [], 0, start
    while have < size:
        out.append(lines[i % len(lines)])
        have += len(out[-1])
        i += 1
    return b"".join(out)[:size]


def binary_file(rng, pool, size):
    """Machine code and tables: random runs between runs of zeros and of
    repeated records, about two thirds of it compressible."""
    out, have = [], 0
    while have < size:
        n = rng.randrange(64, 4096)
        kind = rng.randrange(3)
        if kind == 0:
            start = rng.randrange(POOL_SIZE - n)
            out.append(pool[start:start + n])
        elif kind == 1:
            out.append(bytes(n))
        else:
            start = rng.randrange(POOL_SIZE - 16)
            out.append(pool[start:start + 16] * (n // 16))
        have += len(out[-1])
    return b"".join(out)[:size]


def log_uniform(rng, low, high):
    return int(low * (high / low) ** rng.random())


def make_tree(path, size_mb):
    """About size_mb MB in three kinds of file, the same every time."""
    rng = random.Random(SEED)
    pool = hashlib.shake_256(str(SEED).encode()).digest(POOL_SIZE)
    lines = source_lines(rng, 50000)
    budget = {"text": size_mb * MB // 10, "binary": size_mb * MB // 10,
              "random": size_mb * MB * 8 // 10}
    sizes = {"text": (2_000, 300_000), "binary": (100_000, 3_000_000),
             "random": (200_000, 3_000_000)}
    written = {kind: 0 for kind in budget}
    files = 0
    while any(written[k] < budget[k] for k in budget):
        for kind in budget:
            if written[kind] >= budget[kind]:
                continue
            size = log_uniform(rng, *sizes[kind])
            if kind == "text":
                content = text_file(rng, lines, size)
            elif kind == "binary":
                content = binary_file(rng, pool, size)
            else:
                start = rng.randrange(POOL_SIZE - size)
                content = pool[start:start + size]
            directory = os.path.join(path, f"d{files % 37:02d}", f"s{files % 5}")
            os.makedirs(directory, exist_ok=True)
            suffix = {"text": ".c", "binary": ".so", "random": ".bin"}[kind]
            with open(os.path.join(directory, f"{kind}{files:05d}{suffix}"), "wb") as f:
                f.write(content)
            written[kind] += size
            files += 1
    return files, sum(written.values())


def change_one_file(tree):
    """Flips bytes in the middle of the largest .bin file below the median
    name, in place: same size, so the run gets as far as its CRC-32."""
    found = []
    for parent, _, names in os.walk(tree):
        found += [os.path.join(parent, n) for n in names if n.endswith(".bin")]
    found.sort()
    path = max(found[: len(found) // 2], key=os.path.getsize)
    with open(path, "r+b") as f:
        f.seek(os.path.getsize(path) // 2)
        chunk = f.read(4096)
        f.seek(-len(chunk), os.SEEK_CUR)
        f.write(bytes(b ^ 0x5A for b in chunk))
    return path


def copy_method(original, scratch):
    """How cp copies this file here, from the calls strace sees succeed."""
    if shutil.which("strace") is None:
        return "unknown (no strace)"
    target = os.path.join(scratch, "probe.unchunk")
    trace = subprocess.run(["strace", "-e", "trace=ioctl,copy_file_range", "cp", original,
                            target], capture_output=True, text=True).stderr.splitlines()
    os.remove(target)
    succeeded = [line for line in trace if re.search(r"\) = [1-9]|\) = 0$", line)]
    if any("FICLONE" in line for line in succeeded):
        return "a reflink (FICLONE): no data copied"
    if any(line.startswith("copy_file_range(") for line in succeeded):
        return "copy_file_range (the data copied in the kernel)"
    return "read and write"


def run(command, quiet=True):
    """Wall time and CPU time (user + system) of one run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL if quiet else None)
    elapsed = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit(f"failed with status {done.returncode}: {' '.join(command)}")
    return elapsed, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def remove(path):
    if os.path.exists(path):
        os.remove(path)
    subprocess.run(["sync"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--size", type=int, default=1000, help="the tree's size in MB")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--packer", help="another unchunk-pack (default: the build's)")
    parser.add_argument("--before", help="another unchunk-pack whose --like runs in the same rounds")
    parser.add_argument("--scratch", help="where the tree and archives go "
                        "(default: bench-out/like-PID, removed at the end)")
    parser.add_argument("--keep", action="store_true", help="leave the scratch directory")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    packer = os.path.abspath(args.packer or os.path.join(build, "unchunk-pack"))
    unchunk = os.path.join(build, "unchunk")
    scratch = os.path.abspath(args.scratch or
                              os.path.join(ROOT, "bench-out", f"like-{os.getpid()}"))
    os.makedirs(scratch, exist_ok=True)
    made = os.path.join(scratch, "made")
    tree = os.path.join(scratch, "tree")
    original = os.path.join(scratch, "orig.unchunk")
    copy = os.path.join(scratch, "copy.unchunk")
    try:
        start = time.perf_counter()
        files, size = make_tree(made, args.size)
        print(f"tree: {files} files, {size / MB:.0f} MB, made in "
              f"{time.perf_counter() - start:.1f} s", flush=True)
        run([packer, "-q", original, made])
        shutil.rmtree(made)
        run([unchunk, "-q", "-d", tree, original])
        changed = change_one_file(tree)
        print(f"orig.unchunk: {os.path.getsize(original) / MB:.0f} MB; changed "
              f"{os.path.relpath(changed, tree)}", flush=True)
        method = copy_method(original, scratch)
        commands = {
            "like": ([packer, "-q", "--like", original, os.path.join(scratch, "new.unchunk"),
                      tree], os.path.join(scratch, "new.unchunk")),
            "cp": (["cp", original, copy], copy),
            "cp-never": (["cp", "--reflink=never", original, copy], copy),
            "cat": (["sh", "-c", 'exec cat "$0" > "$1"', original, copy], copy),
            # unchunk-pack syncs its archive before renaming it into place.
            "cp+sync": (["sh", "-c", 'cp "$0" "$1" && exec sync "$1"', original, copy], copy),
            "pack": ([packer, "-q", os.path.join(scratch, "fresh.unchunk"), tree],
                     os.path.join(scratch, "fresh.unchunk")),
        }
        if args.before:
            commands["before"] = ([os.path.abspath(args.before), "-q", "--like", original,
                                   os.path.join(scratch, "before.unchunk"), tree],
                                  os.path.join(scratch, "before.unchunk"))
        # The repacking must find the one change, and nothing else.
        verbose = subprocess.run([packer, "-v", "--dry-run", "--like", original,
                                  os.path.join(scratch, "new.unchunk"), tree],
                                 capture_output=True, text=True)
        summary = verbose.stderr.strip().splitlines()[-1:] or ["(nothing)"]
        if verbose.returncode != 0 or not summary[0].endswith("changed 1, added 0, dropped 0"):
            sys.exit(f"unexpected repacking: {verbose.stderr}")
        times = {name: [] for name in commands}
        cpu = {name: [] for name in commands}
        for name, (command, output) in commands.items():  # warm-up: page cache, binaries
            remove(output)
            run(command)
        order = list(commands.items())
        for round_number in range(args.runs):
            shift = round_number % len(order)
            for name, (command, output) in order[shift:] + order[:shift]:
                remove(output)
                elapsed, used = run(command)
                times[name].append(elapsed)
                cpu[name].append(used)
        fs = subprocess.run(["stat", "-f", "-c", "%T", scratch], capture_output=True,
                            text=True).stdout.strip()
        print(f"{summary[0]}; cp here ({fs}): {method}")
        print(f"median of {args.runs} alternating runs, load average {os.getloadavg()[0]:.2f}")
        print(f"{'command':<10}{'wall s':>9}{'cpu s':>9}{'arc MB/s':>10}"
              f"{'like/it':>10}{'per round':>11}{'cpu like/it':>13}")
        med = {name: statistics.median(t) for name, t in times.items()}
        med_cpu = {name: statistics.median(t) for name, t in cpu.items()}
        for name in commands:
            rounds = statistics.median(a / b for a, b in zip(times["like"], times[name]))
            print(f"{name:<10}{med[name]:>9.3f}{med_cpu[name]:>9.3f}"
                  f"{os.path.getsize(original) / med[name] / MB:>10.0f}"
                  f"{med['like'] / med[name]:>10.2f}{rounds:>11.2f}"
                  f"{med_cpu['like'] / med_cpu[name]:>13.2f}")
    finally:
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
