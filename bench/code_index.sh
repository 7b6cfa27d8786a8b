#!/usr/bin/env bash
# Cost of `drov code index` on a real tree next to universal-ctags on the same
# files. The tree is a scratch git repository holding Debian's Python
# standard library (.py) and /usr/include/linux (.h), only files of at most
# 1,000,000 bytes, so both tools see exactly the same files.
#
# Times, in one run: ctags-universal -R; code_index_bench (parse and extract
# with a store that discards the documents, then the real store saving them into
# a fresh database); `drov code index --full` cold (fresh data directory);
# `drov code index` with nothing changed. ctags and the cold run take turns
# BENCH_RUNS times (3 by default), each after a sync; the figures are the
# medians, the ratio the median of each pair's.
#
# Targets: parse and extract within 6x of ctags; the cold CLI run within
# 1.25x of (parse and extract + save) and within 15x of ctags; at most 15
# bytes of database per byte of source; the no-change run under 10% of the
# cold run and faster than ctags; peak RSS of the CLI under 512 MB.
#
# BENCH_TREE=python copies the Python standard library alone.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/release}
[ -d "$build" ] || scripts/build.sh >/dev/null
cmake --build "$build" --target drov code_index_bench >/dev/null
command -v ctags-universal >/dev/null || { echo "ctags-universal is needed (scripts/setup.sh installs it)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
mkdir -p "$tree"
python_lib=$(ls -d /usr/lib/python3.* | sort -V | tail -1)
copy_tree() {  # source directory, extension, destination
  (cd "$1" && find . -name "*.$2" -type f -size -1000001c -print0 | xargs -0 cp --parents -t "$3")
}
mkdir -p "$tree/python" "$tree/linux"
copy_tree "$python_lib" py "$tree/python"
[ "${BENCH_TREE:-}" = python ] || copy_tree /usr/include/linux h "$tree/linux"
git -C "$tree" init -q
git -C "$tree" add -A
git -C "$tree" -c user.name=bench -c user.email=bench@example.com commit -qm tree
files=$(git -C "$tree" ls-files | wc -l)
bytes=$(git -C "$tree" ls-files -z | (cd "$tree" && xargs -0 cat) | wc -c)
echo "tree: $files files, $((bytes / 1024 / 1024)) MB"

drov=$(realpath "$build/drov")
bench=$(realpath "$build/bench/code_index_bench")
python3 - "$tree" "$work" "$drov" "$bench" "$bytes" <<'PY'
import os, re, resource, shutil, subprocess, sys, time
tree, work, drov, bench = sys.argv[1:5]
source_bytes = int(sys.argv[5])

def run(argv, env=None, cwd=tree):
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    start = time.perf_counter()
    out = subprocess.run(argv, cwd=cwd, env=env, check=True, capture_output=True, text=True).stdout
    return time.perf_counter() - start, out

runs = int(os.environ.get("BENCH_RUNS", "3"))
def median(values):
    return sorted(values)[len(values) // 2]

def ctags_run():
    os.sync()  # no run pays for writing back what the one before it wrote
    return run(["ctags-universal", "-R", "-f", os.path.join(work, "tags"), "."])[0]

os.sync()
_, out = run([bench, tree, os.path.join(work, "bench-data")])
extract = float(re.search(r"EXTRACT_SECONDS=(\S+)", out).group(1))
save = float(re.search(r"SAVE_SECONDS=(\S+)", out).group(1))
facts = int(re.search(r"FACTS=(\S+)", out).group(1))
print(out.strip())

env = dict(os.environ, DROV_STORAGE_PATH=os.path.join(work, "cli-data"), HOME=work)
# Peak RSS of the CLI alone: measured in a fresh child that runs it.
def cli(args):
    code = ("import resource,subprocess,sys,time;s=time.perf_counter();"
            "o=subprocess.run(sys.argv[1:],check=True,capture_output=True,text=True).stdout;"
            "print(time.perf_counter()-s);print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss);print(o)")
    _, out = run([sys.executable, "-c", code, drov, "code", "index", *args], env=env)
    seconds, rss, text = out.split("\n", 2)
    return float(seconds), int(rss) // 1024, text.strip()

data = os.path.join(work, "cli-data")
def cold_run():
    shutil.rmtree(data, ignore_errors=True)
    os.sync()
    return cli(["--full"])

# ctags and the cold CLI in turn, so that the ratio of each pair holds when
# the machine's speed drifts; the figures are the medians.
ctags_times, colds, ratios = [], [], []
for _ in range(runs):
    ctags_times.append(ctags_run())
    colds.append(cold_run())
    ratios.append(colds[-1][0] / ctags_times[-1])
ctags = median(ctags_times)
cold = median([seconds for seconds, _, _ in colds])
cold_rss = max(rss for _, rss, _ in colds)
cold_out = colds[-1][2]
db_bytes = sum(os.path.getsize(os.path.join(root, name))
               for root, _, names in os.walk(data) for name in names if name.startswith("drov.db"))
cold_facts = sum(int(n) for n in re.findall(r"(?:Symbols|references|edges|diagnostics): (\d+)", cold_out))
again, again_rss, again_out = cli([])
print(f"drov code index --full (cold): {cold_out!r}")
print(f"drov code index (no change):   {again_out!r}")
print()
print(f"ctags-universal -R           {ctags:7.2f} s")
print(f"parse+extract                {extract:7.2f} s   = {extract / ctags:5.2f} x ctags   (target <= 6)")
print(f"save                         {save:7.2f} s   ({facts} facts, {facts / save:,.0f} facts/s)")
print(f"cold CLI                     {cold:7.2f} s   = {cold / (extract + save):5.2f} x (extract + save)   (target <= 1.25)")
print(f"cold CLI against ctags       {median(ratios):7.2f} x ctags   (target <= 15); {cold_facts / cold:,.0f} facts/s;"
      f" each run: {', '.join(f'{ratio:.1f}' for ratio in ratios)}")
print(f"database                     {db_bytes / 1e6:7.1f} MB  = {db_bytes / source_bytes:5.2f} bytes per source byte (target <= 15)")
print(f"no-change CLI                {again:7.2f} s   = {again / cold:5.1%} of cold (target < 10%),"
      f" {again / ctags:5.2f} x ctags (target < 1)")
print(f"peak RSS, cold CLI           {cold_rss} MB (target < 512)")
print(f"peak RSS, no-change CLI      {again_rss} MB")
PY
