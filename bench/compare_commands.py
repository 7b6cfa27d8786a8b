#!/usr/bin/env python3
"""Times whole commands, interleaved, and prints medians and their ratio.

Usage: compare_commands.py [--runs N] [--stdin FILE] [--cwd DIR] NAME=COMMAND BASELINE_NAME=COMMAND ...
The first commands are compared against the last one (the baseline). Each
COMMAND is split into words as a shell would (no shell runs it, so none is
counted) and started directly. Output is discarded. Three figures per command:
wall time, CPU time (user + system of the process and its waited-for
children, from wait4), and the pages it faulted in (minor and major faults,
from wait4): on a virtual machine each page costs more than the instructions
of a short run, and the count holds steady on a loaded machine where times
do not.
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import time


def run_once(argv, stdin_path, cwd):
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, cwd=cwd)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if stdin_path:
        stdin.close()
    return elapsed, usage.ru_utime + usage.ru_stime, usage.ru_minflt + usage.ru_majflt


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
        named.append((name, shlex.split(command)))
    wall = {name: [] for name, _ in named}
    cpu = {name: [] for name, _ in named}
    faults = {name: [] for name, _ in named}
    for _, argv in named:  # warm-up
        run_once(argv, args.stdin, args.cwd)
    for _ in range(args.runs):
        for name, argv in named:
            w, c, f = run_once(argv, args.stdin, args.cwd)
            wall[name].append(w)
            cpu[name].append(c)
            faults[name].append(f)
    baseline_name = named[-1][0]
    base_wall = statistics.median(wall[baseline_name])
    base_cpu = statistics.median(cpu[baseline_name])
    for name, _ in named:
        w = statistics.median(wall[name])
        c = statistics.median(cpu[name])
        cpu_ratio = f"x{c / base_cpu:6.2f}" if base_cpu > 0 else "  n/a "
        f = statistics.median(faults[name])
        print(f"{name:<34} wall {w * 1000:8.3f} ms x{w / base_wall:6.2f}   "
              f"cpu {c * 1000:8.3f} ms {cpu_ratio}   pages {f:5.0f}   (of {baseline_name})")


if __name__ == "__main__":
    sys.exit(main())
