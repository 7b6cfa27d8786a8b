#!/usr/bin/env python3
"""What a wrapped command costs on large output, against the plain command.

Usage: large_output.py [--runs N] [--sizes 1,20,100] [--dir DIR] [--baseline DROV]
       --own-usage PROGRAM DROV

Writes realistic service logs of the given sizes in MB (timestamps, levels,
request lines, a warning every few dozen lines, stack traces, blank runs,
repeated lines; the same seed every time) and times, interleaved round by
round:
- `drov -c "cat LOG"` (a file's content: cut to its head and tail) against
  `cat LOG` and `tail -n 200 LOG`;
- `drov -c "dd if=LOG status=none"` (the same text as a tool's report, which
  goes through every generic stage) against `dd if=LOG status=none`.
Output goes to /dev/null. Each figure is the median over the runs of the
wall time and the CPU time (user + system, from wait4), and the peak
resident memory of the run (ru_maxrss of the command's own process, started
with posix_spawn so that none of this script's pages count). Printed per size: CPU ratios to the
baselines, MB per CPU-second, peak memory per input byte beyond 64 MiB, and
at the end the CPU growth from the 20 MB to the 100 MB log. With --baseline
(an older build), its two drov commands run in the same rounds and are
reported the same way.
"""
import argparse
import os
import random
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

LEVELS = ["INFO"] * 30 + ["DEBUG"] * 12 + ["WARN"] * 2 + ["ERROR"]
PATHS = ["/api/v1/items", "/api/v1/orders", "/api/v1/users", "/healthz", "/api/v2/search",
         "/static/app.js", "/api/v1/cart", "/login", "/api/v1/payments"]
SERVICES = ["http", "db", "cache", "scheduler", "mailer", "auth"]


def log_line(rng, t):
    stamp = "2026-03-%02dT%02d:%02d:%02d.%03dZ" % (
        1 + t // 86400 % 28, t // 3600 % 24, t // 60 % 60, t % 60, rng.randrange(1000))
    level = rng.choice(LEVELS)
    service = rng.choice(SERVICES)
    worker = rng.randrange(16)
    if level == "WARN":
        text = "slow query took %d ms on table orders (threshold 500 ms)" % rng.randrange(500, 4000)
    elif level == "ERROR":
        text = "request failed: upstream %s returned 503 after %d ms" % (
            service, rng.randrange(10, 30000))
    elif service == "http":
        text = 'GET %s/%d status=%d duration=%dms bytes=%d' % (
            rng.choice(PATHS), rng.randrange(100000), rng.choice([200] * 20 + [304, 404]),
            rng.randrange(1, 900), rng.randrange(100, 90000))
    else:
        text = "%s job %x finished: %d rows, %d retries" % (
            service, rng.getrandbits(48), rng.randrange(10000), rng.randrange(3))
    return "%s %-5s [%s-%d] %s\n" % (stamp, level, service, worker, text)


def write_log(path, megabytes, seed=45):
    rng = random.Random(seed)
    target = megabytes * 1000 * 1000
    written = 0
    t = 0
    chunk = []
    with open(path, "w") as out:
        while written < target:
            t += rng.randrange(3)
            roll = rng.random()
            if roll < 0.002:
                lines = ["Traceback (most recent call last):\n"]
                for depth in range(rng.randrange(3, 9)):
                    lines.append('  File "/srv/app/module%d.py", line %d, in handler%d\n' % (
                        depth, rng.randrange(1, 900), depth))
                    lines.append("    result = step%d(request)\n" % depth)
                lines.append("ValueError: unexpected state %d\n" % rng.randrange(100))
            elif roll < 0.004:
                lines = ["\n"] * rng.randrange(1, 5)
            elif roll < 0.006:
                lines = ["heartbeat ok\n"] * rng.randrange(2, 12)
            else:
                lines = [log_line(rng, t)]
            for line in lines:
                chunk.append(line)
                written += len(line)
            if len(chunk) > 4096:
                out.write("".join(chunk))
                chunk = []
        out.write("".join(chunk))


def run_once(argv, own_usage):
    """Wall time, CPU time and peak resident memory of one run, the last two
    of the command's own process: own_usage forks it from a small process,
    where a child forked from this script would count this script's pages."""
    start = time.perf_counter()
    child = subprocess.run([own_usage] + argv, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if child.returncode != 0:
        sys.exit("failed: " + shlex.join(argv))
    maxrss_kib, cpu = child.stderr.decode().split()[-2:]
    return elapsed, float(cpu), int(maxrss_kib) * 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sizes", default="1,20,100")
    parser.add_argument("--dir")
    parser.add_argument("--baseline")
    parser.add_argument("--own-usage", required=True)
    parser.add_argument("drov")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    work = args.dir or tempfile.mkdtemp(prefix="drov-large-")
    drovs = [("drov", os.path.realpath(args.drov))]
    if args.baseline:
        drovs.append(("baseline", os.path.realpath(args.baseline)))

    cpu_of = {}
    for size in sizes:
        log = os.path.join(work, "service-%dmb.log" % size)
        if not os.path.exists(log):
            write_log(log, size)
        nbytes = os.path.getsize(log)
        commands = [
            ("cat", ["cat", log]),
            ("tail -n 200", ["tail", "-n", "200", log]),
            ("dd", ["dd", "if=" + log, "status=none"]),
        ]
        for label, path in drovs:
            commands.append((label + " -c cat", [path, "-c", "cat " + shlex.quote(log)]))
            commands.append((label + " -c dd", [path, "-c", "dd if=%s status=none" % shlex.quote(log)]))
        figures = {name: [] for name, _ in commands}
        for _, argv in commands:  # warm-up: the log in the page cache
            run_once(argv, args.own_usage)
        for round_index in range(args.runs):
            order = commands[round_index % len(commands):] + commands[:round_index % len(commands)]
            for name, argv in order:
                figures[name].append(run_once(argv, args.own_usage))

        def median(name, index):
            return statistics.median(f[index] for f in figures[name])

        print("%d MB log (%d bytes, %d runs each)" % (size, nbytes, args.runs))
        print("  %-16s %10s %10s %12s" % ("command", "wall s", "CPU s", "peak MiB"))
        for name, _ in commands:
            peak = max(f[2] for f in figures[name])
            print("  %-16s %10.3f %10.3f %12.1f" % (
                name, median(name, 0), median(name, 1), peak / 2**20))
        for drov_name, bases in [(label + suffix, bases) for label, _ in drovs
                                 for suffix, bases in ((" -c cat", ("cat", "tail -n 200")),
                                                       (" -c dd", ("dd",)))]:
            cpu = median(drov_name, 1)
            peak = max(f[2] for f in figures[drov_name])
            ratios = ", ".join("%.1fx the CPU of %s (wall %.1fx)" % (
                cpu / max(median(b, 1), 1e-4), b, median(drov_name, 0) / max(median(b, 0), 1e-4))
                for b in bases)
            print("  %s: %s; %.1f MB per CPU-second; peak %.2f bytes per input byte beyond 64 MiB"
                  % (drov_name, ratios, nbytes / 1e6 / max(cpu, 1e-4),
                     max(peak - 64 * 2**20, 0) / nbytes))
            cpu_of[(drov_name, size)] = cpu
    for name in [label + suffix for label, _ in drovs for suffix in (" -c cat", " -c dd")]:
        if (name, 20) in cpu_of and (name, 100) in cpu_of:
            print("%s: the 100 MB log took %.2fx the CPU of the 20 MB log" % (
                name, cpu_of[(name, 100)] / cpu_of[(name, 20)]))


if __name__ == "__main__":
    main()
