#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""decode_stream throughput beside lz4's own decoder on the same content.

    bench/decode_bench.py [--corpora DIR] [--repetitions N] [--binary PATH]

Runs build/decode_bench on the packed corpora in DIR and on its synthetic
inputs, then `lz4 -b1` on the same bytes (NAME.decoded:
the content of each corpus's compressed entries, which is what decode_stream
decodes; the dumped synthetic inputs), in N rounds (default 5). Within a round
each content is measured by both tools back to back, ours first, so that a
change in the machine's pace falls on both.

Both sides report the same statistic: lz4 -b prints the fastest of its
one-second measuring loops, so ours is the fastest of MEASURES one-second
Google Benchmark repetitions. The script prints the median over rounds of
each speed, of memcpy's, and of the round-by-round ratios; and, for
reference, the ratio that our median repetition gives. Then the ratio of
every round, since the machine's pace can change between the two halves of
one. Speeds are in MB/s of output, MB = 10^6 bytes, as lz4 prints.
--binary runs another build of decode_bench instead, such as one made from the
code before a change, so that before and after each stand beside the same peer.
"""
import argparse
import json
import os
import re
import statistics
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def lz4_decode_speed(path):
    done = subprocess.run(["lz4", "-b1", "-i3", path], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, check=True)
    text = done.stdout.decode("latin-1").replace("\r", "\n")
    speeds = re.findall(r"([\d.]+) MB/s\s*$", text, re.M)
    return float(speeds[-1])


def dump_inputs(binary, corpora):
    """Writes the bytes lz4 is to decode (NAME.decoded, NAME.bin), benchmarking
    nothing, and waits until they are on disk: their writeback, some 450 MB,
    would otherwise run during the next measurement, ours alone."""
    subprocess.run([os.path.abspath(binary), "--corpora", corpora, "--dump", corpora,
                    "--benchmark_filter=^$"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    os.sync()


# Our repetitions per content and round, each about as long as one of lz4's
# measuring loops (-i3: three seconds of them).
MEASURES = 3
MEASURE_SECONDS = 1


def our_speeds(binary, corpora, name):
    """MB/s of decode_stream and of memcpy on one content, from one run:
    {kind: (fastest repetition, median repetition)}."""
    done = subprocess.run(
        [os.path.abspath(binary), "--corpora", corpora, "--benchmark_format=json",
         f"--benchmark_filter=^(decode|memcpy)/{re.escape(name)}/",
         f"--benchmark_repetitions={MEASURES}", f"--benchmark_min_time={MEASURE_SECONDS}"],
        stdout=subprocess.PIPE, check=True)
    runs = {}
    for b in json.loads(done.stdout)["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        runs.setdefault(b["run_name"].split("/")[0], []).append(b["bytes_per_second"] / 1e6)
    return {kind: (max(v), statistics.median(v)) for kind, v in runs.items()}


def content_names(binary, corpora):
    """The contents decode_bench measures here, tree and big first."""
    done = subprocess.run([os.path.abspath(binary), "--corpora", corpora,
                           "--benchmark_list_tests=true"], stdout=subprocess.PIPE, check=True)
    names = {line.split("/")[1] for line in done.stdout.decode().split()
             if line.startswith("decode/")}
    return sorted(names, key=lambda n: (["tree", "big"].index(n) if n in ("tree", "big") else 9, n))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corpora", default=os.path.join(ROOT, "bench-out"))
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "decode_bench"))
    args = parser.parse_args()
    dump_inputs(args.binary, args.corpora)
    names = content_names(args.binary, args.corpora)
    rounds = []
    for _ in range(args.repetitions):
        ours, peers = {}, {}
        for name in names:
            ours[name] = our_speeds(args.binary, args.corpora, name)
            suffix = ".bin" if name in ("repetitive", "incompressible") else ".decoded"
            peers[name] = lz4_decode_speed(os.path.join(args.corpora, name + suffix))
        rounds.append((ours, peers))
    median = statistics.median
    print(f"binary: {args.binary}, median of {args.repetitions} rounds; "
          f"each side the fastest of {MEASURES} measures of {MEASURE_SECONDS} s")
    print(f"{'content':16s} {'decode_stream':>14s} {'lz4 -b1':>10s} {'memcpy':>10s} "
          f"{'vs lz4':>7s} {'vs memcpy':>9s} {'vs lz4, our median measure':>27s}")
    vs_peer = {name: [r[0][name]["decode"][0] / r[1][name] for r in rounds] for name in names}
    for name in names:
        ours = median(r[0][name]["decode"][0] for r in rounds)
        peer = median(r[1][name] for r in rounds)
        ceiling = median(r[0][name]["memcpy"][0] for r in rounds)
        vs_ceiling = median(r[0][name]["decode"][0] / r[0][name]["memcpy"][0] for r in rounds)
        typical = median(r[0][name]["decode"][1] / r[1][name] for r in rounds)
        print(f"{name:16s} {ours:10.0f} MB/s {peer:7.0f} MB/s {ceiling:7.0f} MB/s "
              f"{median(vs_peer[name]):6.2f}x {vs_ceiling:8.2f}x {typical:26.2f}x")
    print("vs lz4 in each round, in order:")
    for name in names:
        print(f"  {name:14s} " + " ".join(f"{ratio:.2f}" for ratio in vs_peer[name]))


if __name__ == "__main__":
    main()
