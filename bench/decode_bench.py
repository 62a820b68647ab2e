#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""decode_stream throughput beside lz4's own decoder on the same content.

    bench/decode_bench.py [--corpora DIR] [--repetitions N] [--binary PATH]

Runs build/decode_bench (median of N repetitions) on the packed corpora in DIR
and on its synthetic inputs, then `lz4 -b1` on the same bytes (NAME.decoded:
the content of each corpus's compressed entries, which is what decode_stream
decodes; the dumped synthetic inputs), and prints both speeds, memcpy's, and
the ratios. Speeds are in MB/s of output, MB = 10^6 bytes, as lz4 prints.
--binary runs another build of decode_bench instead, such as one made from the
code before a change, so that before and after each stand beside the same peer.
"""
import argparse
import json
import os
import re
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def lz4_decode_speed(path):
    done = subprocess.run(["lz4", "-b1", "-i3", path], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, check=True)
    text = done.stdout.decode("latin-1").replace("\r", "\n")
    speeds = re.findall(r"([\d.]+) MB/s\s*$", text, re.M)
    return float(speeds[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corpora", default=os.path.join(ROOT, "bench-out"))
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "decode_bench"))
    args = parser.parse_args()
    done = subprocess.run(
        [os.path.abspath(args.binary), "--corpora", args.corpora, "--dump", args.corpora,
         "--benchmark_format=json", f"--benchmark_repetitions={args.repetitions}",
         "--benchmark_report_aggregates_only=true"],
        stdout=subprocess.PIPE, check=True)
    medians = {}
    for b in json.loads(done.stdout)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            kind, name = b["run_name"].split("/")[:2]
            medians[(kind, name)] = b["bytes_per_second"] / 1e6
    names = sorted({name for _, name in medians}, key=lambda n: ["tree", "big"].index(n) if n in ("tree", "big") else 9)
    print(f"binary: {args.binary}")
    print(f"{'content':16s} {'decode_stream':>14s} {'lz4 -b1':>10s} {'memcpy':>10s} {'vs lz4':>7s} {'vs memcpy':>9s}")
    for name in names:
        path = os.path.join(args.corpora, name + (".bin" if name in ("repetitive", "incompressible") else ".decoded"))
        ours, ceiling = medians[("decode", name)], medians[("memcpy", name)]
        peer = lz4_decode_speed(path)
        print(f"{name:16s} {ours:10.0f} MB/s {peer:7.0f} MB/s {ceiling:7.0f} MB/s {ours / peer:6.2f}x {ours / ceiling:8.2f}x")


if __name__ == "__main__":
    main()
