#!/usr/bin/env python3
"""Feeds `drov serve` and Drov's MCP client deep, oversized and malformed JSON.

Usage: tests/tools/hostile_json_fuzz.py path/to/drov [--rounds N] [--seed S]

Part one speaks JSON-RPC to `drov serve` over its standard streams: values
nested far past the parse limit (in the id, in the params, in a tool's
arguments, in the text of `drov_mcp`'s arguments), a 16 MiB line of `[`,
and random malformed lines. Every line that deserves an answer must get one,
and a ping after each shape must still be answered.

Part two puts a fake upstream server (this script, run with --upstream) in
front of the MCP client: it answers tools/call with a result nested 200,000
deep or 32 MiB long. `drov mcp invoke` must fail that call (never die of a
signal), and through `drov serve`'s `drov_mcp` the session must go on.

Prints one line per shape and a summary: inputs, answers, crashes. Exits 1
when anything crashed or went unanswered. Run against a sanitizer build, a
sanitizer's report on standard error counts as a crash whether or not the
process went on.
"""

import json
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile
import time


# What AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer print.
SANITIZER_MARKERS = (b"ERROR: AddressSanitizer", b"runtime error:", b"ERROR: LeakSanitizer")


def sanitizer_reports(text):
    return sum(text.count(marker) for marker in SANITIZER_MARKERS)


def deep(depth, open_="[", close="]", inner=""):
    return open_ * depth + inner + close * depth


def deep_object(depth):
    return '{"a":' * depth + "1" + "}" * depth


# --- the fake upstream ------------------------------------------------------

def upstream(mode):
    """A minimal stdio MCP server whose tools/call answer is hostile."""
    for raw in sys.stdin:
        try:
            message = json.loads(raw)
        except ValueError:
            continue
        if "id" not in message:
            continue
        method = message.get("method")
        ident = json.dumps(message["id"])
        if method == "initialize":
            result = json.dumps({"protocolVersion": "2025-06-18", "capabilities": {"tools": {}},
                                 "serverInfo": {"name": "hostile", "version": "1"}})
        elif method == "tools/list":
            result = json.dumps({"tools": [{"name": "x", "inputSchema": {"type": "object"}}]})
        elif method == "tools/call":
            if mode == "deep":
                result = '{"content":[{"type":"text","text":"x"}],"structuredContent":' + deep(200000) + "}"
            elif mode == "long":
                result = json.dumps({"content": [{"type": "text", "text": "y" * (32 << 20)}]})
            else:
                result = json.dumps({"content": [{"type": "text", "text": "fine"}]})
        else:
            result = "{}"
        sys.stdout.write('{"jsonrpc":"2.0","id":' + ident + ',"result":' + result + "}\n")
        sys.stdout.flush()


# --- driving drov serve -----------------------------------------------------

class Serve:
    def __init__(self, drov, env, cwd, stderr):
        self.process = subprocess.Popen([drov, "serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=stderr, env=env, cwd=cwd)
        self.next_id = 1000000

    def send(self, line):
        self.process.stdin.write(line.encode("utf-8", "surrogateescape") + b"\n")
        self.process.stdin.flush()

    def read(self, timeout=60):
        line = self.process.stdout.readline()
        if not line:
            return None
        return line

    def call(self, method, params=None):
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": self.next_id, "method": method}
        if params is not None:
            message["params"] = params
        self.send(json.dumps(message))
        return self.read()

    def alive(self):
        return self.process.poll() is None

    def peak_rss_kib(self):
        try:
            with open("/proc/%d/status" % self.process.pid) as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return -1

    def close(self):
        self.process.stdin.close()
        try:
            return self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return self.process.wait()


def malformed(rng):
    pieces = ['{', '}', '[', ']', '"', ':', ',', '\\', 'null', 'true', '1e999', '-0', '"\\ud800"',
              '"jsonrpc"', '"2.0"', '"id"', '"method"', '"ping"', '"params"', '\x00', '\xff', ' ', '9' * 40]
    line = "".join(rng.choice(pieces) for _ in range(rng.randint(1, 40)))
    return line.replace("\n", " ")


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--upstream":
        upstream(sys.argv[2])
        return 0
    drov = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[sys.argv.index("--rounds") + 1]) if "--rounds" in sys.argv else 3000
    seed = int(sys.argv[sys.argv.index("--seed") + 1]) if "--seed" in sys.argv else 42
    rng = random.Random(seed)

    work = tempfile.mkdtemp(prefix="drov-fuzz-")
    home = os.path.join(work, "home")
    project = os.path.join(work, "project")
    storage = os.path.join(work, "storage")
    for d in (home, project, storage, os.path.join(project, ".git")):
        os.makedirs(d, exist_ok=True)
    me = os.path.abspath(__file__)
    servers = {"servers": [{"name": mode, "endpoint": "python3 " + me + " --upstream " + mode}
                           for mode in ("deep", "long", "fine")]}
    with open(os.path.join(storage, "mcp-servers.json"), "w") as f:
        json.dump(servers, f)
    env = dict(os.environ, HOME=home, DROV_STORAGE_PATH=storage)

    inputs = answers = crashes = unanswered = 0
    report = []

    def shape(name, line, expect_answer=True):
        nonlocal inputs, answers, crashes, unanswered
        inputs += 1
        started = time.monotonic()
        serve.send(line)
        answer = serve.read() if expect_answer else None
        if expect_answer:
            if answer is None:
                unanswered += 1
            else:
                answers += 1
        ping = serve.call("ping")
        ok = ping is not None and b'"result"' in ping and serve.alive()
        if not ok:
            crashes += 1
        text = answer.decode("utf-8", "replace").strip() if answer else "(none)"
        report.append("%-34s %6.2fs  %s  %s" % (name, time.monotonic() - started, "alive" if ok else "DEAD",
                                              text[:110]))
        return ok

    serve_log_path = os.path.join(work, "serve.log")
    serve_log = open(serve_log_path, "wb")
    serve = Serve(drov, env, project, serve_log)
    serve.call("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                              "clientInfo": {"name": "fuzz", "version": "1"}})
    serve.send('{"jsonrpc":"2.0","method":"notifications/initialized"}')

    shapes = [
        ("id 50,000 deep, then method", '{"jsonrpc":"2.0","id":' + deep(50000) + ',"method":"ping"}'),
        ("params 100,000 deep", '{"jsonrpc":"2.0","id":7,"method":"ping","params":' + deep_object(100000) + "}"),
        ("params 600 deep (over 512)", '{"jsonrpc":"2.0","id":8,"method":"ping","params":' + deep(600) + "}"),
        ("params 500 deep (under 512)", '{"jsonrpc":"2.0","id":9,"method":"ping","params":{"x":' + deep(500) + "}}"),
        ("tool arguments 300,000 deep", '{"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":'
         '"drov_read","arguments":{"path":' + deep(300000) + "}}}"),
        ("drov_mcp arguments text 200,000 deep",
         json.dumps({"jsonrpc": "2.0", "id": 11, "method": "tools/call",
                     "params": {"name": "drov_mcp", "arguments": {"action": "invoke", "server": "fine", "tool": "x",
                                                                  "arguments": deep_object(200000)}}})),
        ("drov_mcp batch text 200,000 deep",
         json.dumps({"jsonrpc": "2.0", "id": 12, "method": "tools/call",
                     "params": {"name": "drov_mcp", "arguments": {"action": "batch", "requests": deep(200000)}}})),
        ("16 MiB line of [", "[" * (16 << 20)),
        ("upstream result 200,000 deep", json.dumps(
            {"jsonrpc": "2.0", "id": 13, "method": "tools/call",
             "params": {"name": "drov_mcp", "arguments": {"action": "invoke", "server": "deep", "tool": "x"}}})),
        ("upstream result 32 MiB", json.dumps(
            {"jsonrpc": "2.0", "id": 14, "method": "tools/call",
             "params": {"name": "drov_mcp", "arguments": {"action": "invoke", "server": "long", "tool": "x"}}})),
    ]
    for name, line in shapes:
        shape(name, line)
    rss_after_shapes = serve.peak_rss_kib()

    # Each random line is followed by a ping: what comes before the ping's
    # answer answered the line (a notification or a response gets none).
    for i in range(rounds):
        inputs += 1
        serve.send(malformed(rng))
        serve.next_id += 1
        marker = ('"id":%d,' % serve.next_id).encode()
        serve.send('{"jsonrpc":"2.0","id":%d,"method":"ping"}' % serve.next_id)
        while True:
            line = serve.read()
            if line is None:
                crashes += 1
                break
            if marker in line:
                break
            answers += 1
        if line is None:
            break
    final_ping = serve.call("ping")
    if final_ping is None:
        crashes += 1
    exit_code = serve.close()
    if exit_code < 0:
        crashes += 1
    serve_log.close()
    with open(serve_log_path, "rb") as log:
        serve_reports = sanitizer_reports(log.read())
    crashes += serve_reports

    # The client on its own: `drov mcp invoke` against each upstream.
    for mode in ("deep", "long", "fine"):
        inputs += 1
        started = time.monotonic()
        run = subprocess.run([drov, "mcp", "invoke", "--server", mode, "--tool", "x"], env=env, cwd=project,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if run.returncode < 0 or sanitizer_reports(run.stderr):
            crashes += 1
        else:
            answers += 1
        out = (run.stdout + run.stderr).decode("utf-8", "replace").strip().replace("\n", " | ")
        report.append("%-34s %6.2fs  exit %d  %s" % ("mcp invoke (" + mode + ")", time.monotonic() - started,
                                                    run.returncode, out[:110]))

    print("\n".join(report))
    children = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    print("serve peak RSS after the deep shapes: %d KiB; largest child: %d KiB" % (rss_after_shapes, children))
    print("sanitizer reports from serve: %d" % serve_reports)
    print("inputs=%d answers=%d unanswered=%d crashes=%d (random lines: %d, seed %d)" %
          (inputs, answers, unanswered, crashes, rounds, seed))
    if crashes or unanswered:
        print("serve's standard error is kept in " + serve_log_path)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
