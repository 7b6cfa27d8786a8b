#!/usr/bin/env bash
# How close `drov code index --full` keeps to the per-file extraction budget
# (5 s) on machine-made text that makes the patterns or the parser slow, and
# how soon SIGINT ends a run inside such a file. Each shape is one file of
# about 950 KB in a scratch git repository of its own; the baseline, in the
# same run, is ordinary source of the same size.
#
# Prints per shape: seconds, the ratio to the budget and to the baseline,
# and the seconds from SIGINT (sent 1 s into a second run) to the exit.
set -euo pipefail
cd "$(dirname "$0")/.."
drov=${DROV:-build/release/drov}
[ -x "$drov" ] || scripts/build.sh >/dev/null
drov=$(realpath "$drov")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$drov" "$work" <<'PY'
import os, signal, subprocess, sys, time
drov, work = sys.argv[1:3]
budget = 5.0
size = 950_000

def repeat(piece):
    return piece * (size // len(piece))

shapes = [
    ("baseline", "ok.py", repeat("class Store(Base):\n    def save(self, item):\n        return item\n\n")),
    ("python unclosed bases", "a.py", repeat("class A(")),
    ("typescript open generics", "a.ts", repeat("a<")),
    ("c# base lists", "a.cs", repeat("public class A : ")),
    ("java implements", "A.java", repeat("class A implements ")),
]

def repository(name, file, text):
    root = os.path.join(work, name.replace(" ", "-"))
    os.makedirs(root)
    with open(os.path.join(root, file), "w") as out:
        out.write(text)
    git = ["git", "-C", root]
    subprocess.run(git + ["init", "-q"], check=True)
    subprocess.run(git + ["add", "-A"], check=True)
    subprocess.run(git + ["-c", "user.name=b", "-c", "user.email=b@example.com", "commit", "-qm", "t"], check=True)
    return root

def env(tag):
    return dict(os.environ, DROV_STORAGE_PATH=os.path.join(work, "data-" + tag), HOME=work)

def index(root, tag):
    start = time.perf_counter()
    out = subprocess.run([drov, "code", "index", "--full"], cwd=root, env=env(tag),
                         capture_output=True, text=True).stdout
    return time.perf_counter() - start, out.splitlines()[0] if out else ""

def interrupted(root, tag):
    child = subprocess.Popen([drov, "code", "index", "--full"], cwd=root, env=env(tag),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    sent = time.perf_counter()
    child.send_signal(signal.SIGINT)
    code = child.wait()
    return time.perf_counter() - sent, code

baseline = None
for name, file, text in shapes:
    root = repository(name, file, text)
    seconds, line = index(root, name + "-run")
    baseline = baseline or seconds
    stop_seconds, code = interrupted(root, name + "-sigint")
    print(f"{name:<26} {seconds:6.2f} s  x{seconds / budget:5.2f} of budget  x{seconds / baseline:6.2f} of baseline"
          f"   SIGINT -> exit {code} in {stop_seconds:5.2f} s   ({line})")
PY
