#!/usr/bin/env python3
"""Times whole commands, interleaved, and prints medians and their ratio.

Usage: compare_commands.py [--runs N] [--stdin FILE] [--cwd DIR] [--against NAME]
                           NAME=COMMAND ... BASELINE_NAME=COMMAND
The first commands are compared against the last one (the baseline). Each
COMMAND is split into words as a shell would (no shell runs it, so none is
counted) and started directly; leading VAR=value words set its environment,
as a shell's would. Output is discarded. Three figures per command:
wall time, CPU time (user + system of the process and its waited-for
children, from wait4), and the pages it faulted in (minor and major faults,
from wait4): on a virtual machine each page costs more than the instructions
of a short run, and the count holds steady on a loaded machine where times
do not.

With --against NAME (two builds of one program), each command is also given
as the median of its ratios to NAME taken round by round, where both ran
under the same load a few milliseconds apart, with the middle half of those
ratios (25th to 75th percentile) to show how noisy the run was.
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import time


def split_environment(words):
    """Leading VAR=value words as an environment, and the command after them."""
    env = None
    while words and "=" in words[0] and not words[0].startswith(("/", ".", "=")):
        env = dict(os.environ) if env is None else env
        name, _, value = words[0].partition("=")
        env[name] = value
        words = words[1:]
    return env, words


def run_once(command, stdin_path, cwd):
    env, argv = command
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, cwd=cwd, env=env)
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
    parser.add_argument("--against")
    parser.add_argument("commands", nargs="+")
    args = parser.parse_args()
    named = []
    for item in args.commands:
        name, _, command = item.partition("=")
        named.append((name, split_environment(shlex.split(command))))
    if args.against and args.against not in {name for name, _ in named}:
        parser.error(f"--against {args.against!r} names none of the commands")
    wall = {name: [] for name, _ in named}
    cpu = {name: [] for name, _ in named}
    faults = {name: [] for name, _ in named}
    for _, command in named:  # warm-up
        run_once(command, args.stdin, args.cwd)
    # Each round runs the commands in another order, so that none always
    # follows the same one (whose exit may still hold the processor).
    order = list(named)
    for round_number in range(args.runs):
        for name, command in order[round_number % len(order):] + order[:round_number % len(order)]:
            w, c, f = run_once(command, args.stdin, args.cwd)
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
    if args.against:
        for name, _ in named:
            if name != args.against:
                print(f"  {name:<32} " + paired(wall, "wall", name, args.against) + "   " +
                      paired(cpu, "cpu", name, args.against) + f"   (of {args.against}, paired)")


def paired(figures, label, name, against):
    """Median and middle half of the round-by-round ratios name/against."""
    ratios = sorted(a / b for a, b in zip(figures[name], figures[against]) if b > 0)
    if len(ratios) < 4:
        return f"{label}   n/a"
    q1, _, q3 = statistics.quantiles(ratios, n=4)
    return f"{label} x{statistics.median(ratios):6.3f} [{q1:.3f}-{q3:.3f}]"


if __name__ == "__main__":
    sys.exit(main())
