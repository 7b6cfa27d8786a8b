#!/usr/bin/env python3
"""Memory and time of a large upstream tool answer, through `drov mcp invoke`
and through `drov serve`'s drov_mcp, against the test peer's `big` tool.

Drov's own peak resident memory is read from /proc/<pid>/status (VmHWM) while
it runs, so the server's memory does not count. SHAPE=mixed asks for four
blocks of varied lines (quotes, backslashes, accents, emoji, blank lines)
instead of one run of "x". Baselines measured in the
same run: the same path with a 1 MiB answer (the cost of the path itself),
and the 8 MiB answer for time (an answer 4x as large should take 4x as long).
Prints, per path and size, the peak, the peak in bytes per answer byte, the
budget (3 bytes per answer byte + 64 MiB) and the time ratios.

  bench/mcp_large_answer.py                      (DROV=path/to/drov, ROUNDS=3)
  DROV_VARIANTS="before=path/to/old/drov" bench/mcp_large_answer.py
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PEERS = os.path.join(ROOT, "tests", "peers")
MIB = 1024 * 1024
SIZES = (1, 8, 32)


def peak_while_running(process):
    """Polls VmHWM (the process's own peak resident set) until it exits."""
    peak = 0
    path = f"/proc/{process.pid}/status"
    while process.poll() is None:
        try:
            with open(path) as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]) * 1024)
                        break
        except OSError:
            pass
        time.sleep(0.002)
    return peak


def big_arguments(mib):
    return json.dumps({"mib": mib, "mixed": os.environ.get("SHAPE") == "mixed"})


def run_invoke(drov, env, mib):
    args = [drov, "mcp", "invoke", "--server", "test", "--tool", "big", "--arguments", big_arguments(mib)]
    started = time.monotonic()
    process = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = []
    reader = threading.Thread(target=lambda: out.append(process.stdout.read()))
    reader.start()
    peak = peak_while_running(process)
    reader.join()
    seconds = time.monotonic() - started
    if process.returncode != 0 or len(out[0]) < mib * MIB * 0.9:
        raise SystemExit(f"{drov}: unexpected answer ({process.returncode}, {len(out[0])} bytes)")
    return peak, seconds


def run_serve(drov, env, mib):
    process = subprocess.Popen([drov, "serve"], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    messages = [
        {"jsonrpc": "2.0", "id": 0, "method": "initialize",
         "params": {"protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": "b", "version": "1"}}},
        {"jsonrpc": "2.0", "method": "notifications/initialized"},
        {"jsonrpc": "2.0", "id": 1, "method": "tools/call",
         "params": {"name": "drov_mcp", "arguments": {"action": "invoke", "server": "test", "tool": "big",
                                                      "arguments": big_arguments(mib)}}},
    ]
    started = time.monotonic()
    answer = []
    def talk():
        for message in messages:
            process.stdin.write((json.dumps(message) + "\n").encode())
            process.stdin.flush()
        for line in process.stdout:
            reply = json.loads(line)
            if reply.get("id") == 1:
                answer.append(reply)
                break
        process.stdin.close()
        process.stdout.read()

    talker = threading.Thread(target=talk)
    talker.start()
    peak = peak_while_running(process)
    talker.join()
    seconds = time.monotonic() - started
    text = answer[0]["result"]["content"][0]["text"] if answer else ""
    if len(text.encode()) < mib * MIB * 0.9:
        raise SystemExit(f"{drov} serve: unexpected answer ({len(text)} characters)")
    return peak, seconds


def main():
    drov = os.path.abspath(os.environ.get("DROV", os.path.join(ROOT, "build", "release", "drov")))
    rounds = int(os.environ.get("ROUNDS", "3"))
    builds = [("drov", drov)]
    for variant in os.environ.get("DROV_VARIANTS", "").split():
        name, _, path = variant.partition("=")
        builds.append((name, os.path.abspath(path)))
    storage = tempfile.mkdtemp(prefix="drov-bench-large-")
    try:
        with open(os.path.join(storage, "mcp-servers.json"), "w") as config:
            json.dump({"servers": [{"name": "test", "transport": "stdio",
                                    "endpoint": "node " + os.path.join(PEERS, "test_server.mjs")}]}, config)
        env = dict(os.environ, DROV_STORAGE_PATH=storage, HOME=storage)
        results = {}
        for _ in range(rounds):
            # Interleaved, so no build always runs on a quieter machine.
            for name, path in builds:
                for mode, run in (("mcp invoke", run_invoke), ("serve drov_mcp", run_serve)):
                    for mib in SIZES:
                        results.setdefault((name, mode, mib), []).append(run(path, env, mib))
        print(f"rounds {rounds}, shape {os.environ.get('SHAPE', 'x')}; peak = Drov's own peak resident memory "
              "(median); budget = 3 B per answer byte + 64 MiB")
        for name, _ in builds:
            for mode in ("mcp invoke", "serve drov_mcp"):
                medians = {}
                for mib in SIZES:
                    runs = results[(name, mode, mib)]
                    medians[mib] = (statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs))
                base_peak, base_time = medians[1]
                for mib in SIZES:
                    peak, seconds = medians[mib]
                    budget = 3 * mib * MIB + 64 * MIB
                    line = (f"{name:8} {mode:15} {mib:3} MiB  peak {peak / MIB:7.1f} MiB  "
                            f"{peak / (mib * MIB):5.2f} B/B  x{peak / budget:.2f} of budget  "
                            f"{seconds:6.2f} s")
                    if mib != 1:
                        line += f"  above the 1 MiB run: {(peak - base_peak) / ((mib - 1) * MIB):5.2f} B/B"
                    print(line)
                t8, t32 = medians[8][1], medians[32][1]
                print(f"{name:8} {mode:15} time 32 MiB / 8 MiB: x{t32 / t8:.2f} (linear: x4.00)")
    finally:
        shutil.rmtree(storage, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
