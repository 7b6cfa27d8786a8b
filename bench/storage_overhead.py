#!/usr/bin/env python3
"""What storage costs a wrapped command.

Runs, interleaved, many times each:
  baseline     `true` on its own
  no storage   `drov -c true` with a data directory that cannot exist, so the
               schema gate fails at once and nothing is read or written
  storage      `drov -c true` against a real data directory (created by a
               first, unmeasured run), recording its session lookup, command
               metrics and parse metrics

and prints the medians, Drov's added time over the baseline and the storage
cost (storage minus no storage). Usage:
  bench/storage_overhead.py [path/to/drov] [runs]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

BUDGET_MS = 8.0


def timed(argv, env):
    start = time.perf_counter_ns()
    done = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = (time.perf_counter_ns() - start) / 1e6
    if done.returncode != 0:
        sys.exit(f"{argv} failed ({done.returncode}): {done.stderr.decode()}")
    return elapsed


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    drov = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "release", "drov")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    true = "/bin/true"

    with tempfile.TemporaryDirectory(prefix="drov-bench-") as home:
        data = os.path.join(home, "data")
        base_env = dict(os.environ, HOME=home)
        with_storage = dict(base_env, DROV_STORAGE_PATH=data)
        without_storage = dict(base_env, DROV_STORAGE_PATH="/dev/null/drov-bench")
        cases = {
            "baseline (true)": ([true], base_env),
            "drov -c true, no storage": ([drov, "-c", "true"], without_storage),
            "drov -c true, storage": ([drov, "-c", "true"], with_storage),
        }
        timed([drov, "-c", "true"], with_storage)  # creates the database
        samples = {name: [] for name in cases}
        for _ in range(runs):
            for name, (argv, env) in cases.items():
                samples[name].append(timed(argv, env))

    median = {name: statistics.median(values) for name, values in samples.items()}
    for name, value in median.items():
        print(f"{name:28} median {value:7.2f} ms")
    base = median["baseline (true)"]
    added = median["drov -c true, storage"] - base
    storage = median["drov -c true, storage"] - median["drov -c true, no storage"]
    print(f"drov's added time per run:   {added:7.2f} ms "
          f"({median['drov -c true, storage'] / base:.2f}x the baseline; budget {BUDGET_MS} ms)")
    print(f"storage cost per run:        {storage:7.2f} ms "
          f"({median['drov -c true, storage'] / median['drov -c true, no storage']:.2f}x drov without storage)")
    return 0 if added < BUDGET_MS else 1


if __name__ == "__main__":
    sys.exit(main())
