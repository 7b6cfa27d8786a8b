#!/usr/bin/env python3
"""Times whole commands, interleaved, and prints medians and their ratio.

Usage: compare_commands.py [--runs N] [--stdin FILE] [--cwd DIR] NAME=COMMAND BASELINE_NAME=COMMAND ...
The first command is compared against the last one (the baseline). Each
COMMAND is run with /bin/sh -c. Output is discarded.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time


def run_once(command, stdin_path, cwd):
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    start = time.perf_counter()
    subprocess.run(["/bin/sh", "-c", "exec " + command], stdin=stdin,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=cwd)
    elapsed = time.perf_counter() - start
    if stdin_path:
        stdin.close()
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--stdin")
    parser.add_argument("--cwd")
    parser.add_argument("commands", nargs="+")
    args = parser.parse_args()
    named = []
    for item in args.commands:
        name, _, command = item.partition("=")
        named.append((name, command))
    times = {name: [] for name, _ in named}
    for _, command in named:  # warm-up
        run_once(command, args.stdin, args.cwd)
    for _ in range(args.runs):
        for name, command in named:
            times[name].append(run_once(command, args.stdin, args.cwd))
    baseline_name = named[-1][0]
    baseline = statistics.median(times[baseline_name])
    for name, _ in named:
        median = statistics.median(times[name])
        print(f"{name:<28} median {median * 1000:8.3f} ms   min {min(times[name]) * 1000:8.3f} ms   "
              f"x{median / baseline:6.2f} of {baseline_name}   (+{(median - baseline) * 1000:.3f} ms)")


if __name__ == "__main__":
    sys.exit(main())
