#!/usr/bin/env bash
# Cost of `drov code index` on real trees next to universal-ctags on the same
# files, tree by tree:
# - python: Debian's Python standard library (.py);
# - go: packages of Go's standard library (net, fmt, strconv, go, encoding,
#   text: about 680 .go files, 7 MB) from Debian's golang-1.19-src, which is
#   no build dependency: `apt-get install golang-1.19-src` (the tree is
#   looked for in /usr/share/go-1.19/src, or in $GO_SRC);
# - named in BENCH_TREES only, trees the storage was not tuned on: linux
#   (/usr/include/linux, .h), rust (alloc and core of Debian's rust-src,
#   /usr/lib/rustlib/src/rust/library) and java (java.util of the first JDK
#   src.zip under /usr/lib/jvm).
# Each tree is copied into a scratch git repository, without the files over
# 1,000,000 bytes and the directories the index walk never enters (build,
# bin, target, …), so both tools see exactly the same files.
#
# Per tree, in one run: code_index_bench (parse and extract with a store
# that discards the documents, then the real store saving them into a fresh
# database); ctags-universal -R and `drov code index --full` cold (fresh data
# directory) in turn, BENCH_RUNS times (5 by default), each after a sync,
# the figures the medians and the ratio the median of each pair's; what the
# database holds and what each kind of row costs in it (table and indexes,
# from the sqlite3 shell's dbstat); `drov code index` with nothing changed;
# and how long a wrapped run (`drov -c true`, with the same data directory)
# takes while a cold index run saves, against the same run alone.
#
# Targets: the cold CLI run within 15x of ctags; at most 12 bytes of
# database per byte of source; the no-change run under 10% of the cold run;
# a wrapped run at most about a second longer beside an index run; peak RSS
# of the CLI under 512 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/release}
[ -d "$build" ] || scripts/build.sh >/dev/null
cmake --build "$build" --target drov code_index_bench >/dev/null
command -v ctags-universal >/dev/null || { echo "ctags-universal is needed (apt-get install universal-ctags)" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "the sqlite3 shell is needed (scripts/setup.sh installs it)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
go_src=${GO_SRC:-/usr/share/go-1.19/src}
excluded='-name .git -o -name .drov -o -name .vs -o -name .idea -o -name .vscode -o -iname bin -o -iname obj -o -name node_modules -o -iname dist -o -iname build -o -iname target -o -name testdata'

copy_tree() {  # destination, extension, source directories...
  local destination=$1 extension=$2
  shift 2
  mkdir -p "$destination"
  for source in "$@"; do
    local parent name
    parent=$(dirname "$source")
    name=$(basename "$source")
    # shellcheck disable=SC2086
    (cd "$parent" && find "$name" \( -type d \( $excluded \) -prune \) -o \
       \( -name "*.$extension" -type f -size -1000001c -print0 \) | xargs -0 cp --parents -t "$destination")
  done
  git -C "$destination" init -q
  git -C "$destination" add -A
  git -C "$destination" -c user.name=bench -c user.email=bench@example.com commit -qm tree
}

drov=$(realpath "$build/drov")
bench=$(realpath "$build/bench/code_index_bench")
for name in ${BENCH_TREES:-python go}; do
  tree="$work/$name"
  case $name in
    python) copy_tree "$tree" py "$(ls -d /usr/lib/python3.* | sort -V | tail -1)" ;;
    go)
      if [ ! -d "$go_src/net" ]; then
        echo "== go: $go_src not found; apt-get install golang-1.19-src (or set GO_SRC)"
        continue
      fi
      copy_tree "$tree" go "$go_src/net" "$go_src/fmt" "$go_src/strconv" "$go_src/go" "$go_src/encoding" "$go_src/text" ;;
    linux) copy_tree "$tree" h /usr/include/linux ;;
    rust)
      library=/usr/lib/rustlib/src/rust/library
      [ -d "$library/core" ] || { echo "== rust: $library not found; apt-get install rust-src"; continue; }
      copy_tree "$tree" rs "$library/alloc" "$library/core" ;;
    java)
      zip=$(ls /usr/lib/jvm/*/lib/src.zip 2>/dev/null | while read -r z; do [ -f "$z" ] && echo "$z"; done | head -1)
      [ -n "$zip" ] || { echo "== java: no JDK src.zip under /usr/lib/jvm"; continue; }
      mkdir -p "$work/java-src"
      unzip -q "$zip" 'java.base/java/util/*' -d "$work/java-src"
      copy_tree "$tree" java "$work/java-src/java.base/java/util" ;;
    *) echo "unknown tree $name (python, go, linux, rust, java)" >&2; exit 2 ;;
  esac
  files=$(git -C "$tree" ls-files | wc -l)
  bytes=$(git -C "$tree" ls-files -z | (cd "$tree" && xargs -0 cat) | wc -c)
  echo "== $name: $files files, $(awk "BEGIN { printf \"%.1f\", $bytes / 1e6 }") MB"
  python3 - "$tree" "$work/$name-data" "$drov" "$bench" "$bytes" <<'PY'
import os, re, shutil, statistics, subprocess, sys, time
tree, data_root, drov, bench = sys.argv[1:5]
source_bytes = int(sys.argv[5])
os.makedirs(data_root)

def run(argv, env=None, cwd=tree):
    start = time.perf_counter()
    out = subprocess.run(argv, cwd=cwd, env=env, check=True, capture_output=True, text=True).stdout
    return time.perf_counter() - start, out

runs = int(os.environ.get("BENCH_RUNS", "5"))
median = statistics.median

os.sync()
_, out = run([bench, tree, os.path.join(data_root, "bench")])
extract = float(re.search(r"EXTRACT_SECONDS=(\S+)", out).group(1))
save = float(re.search(r"SAVE_SECONDS=(\S+)", out).group(1))
facts = int(re.search(r"FACTS=(\S+)", out).group(1))

data = os.path.join(data_root, "cli")
env = dict(os.environ, DROV_STORAGE_PATH=data, HOME=data_root)

def cli(args):
    # Peak RSS of the CLI alone: measured in a fresh child that runs it.
    code = ("import resource,subprocess,sys,time;s=time.perf_counter();"
            "o=subprocess.run(sys.argv[1:],check=True,capture_output=True,text=True).stdout;"
            "print(time.perf_counter()-s);print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss);print(o)")
    _, out = run([sys.executable, "-c", code, drov, "code", "index", *args], env=env)
    seconds, rss, text = out.split("\n", 2)
    return float(seconds), int(rss) // 1024, text.strip()

def ctags_run():
    os.sync()  # no run pays for writing back what the one before it wrote
    return run(["ctags-universal", "-R", "-f", os.path.join(data_root, "tags"), "."])[0]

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

# What each kind of row costs: its table's and its indexes' pages, per row.
def sql(query):
    return subprocess.run(["sqlite3", "-readonly", os.path.join(data, "drov.db"), query],
                          check=True, capture_output=True, text=True).stdout.strip()
pages = dict(line.split("|") for line in sql(
    "SELECT tbl_name, SUM(pgsize) FROM dbstat JOIN sqlite_master USING (name) GROUP BY tbl_name").splitlines())
row_costs = []
for table in ("code_references", "code_dependency_edges", "code_symbols"):
    count = int(sql(f"SELECT COUNT(*) FROM {table}"))
    if count:
        row_costs.append(f"{table.removeprefix('code_')} {count:,} x {int(pages.get(table, 0)) / count:.0f} B")

again, again_rss, again_out = cli([])

# A wrapped run beside a cold index run: `drov -c true` alone first, then
# again and again while the index run works, each in the same data directory.
def wrapped():
    return run([drov, "-c", "true"], env=env)[0]
alone = median([wrapped() for _ in range(15)])
shutil.rmtree(data, ignore_errors=True)
os.sync()
beside = []
index_run = subprocess.Popen([drov, "code", "index", "--full"], cwd=tree, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
while index_run.poll() is None:
    beside.append(wrapped())
    time.sleep(0.1)
index_run.wait()

print(f"drov code index --full (cold): {cold_out!r}")
print(f"drov code index (no change):   {again_out!r}")
print(f"ctags-universal -R           {ctags:7.2f} s")
print(f"parse+extract (one thread)   {extract:7.2f} s   = {extract / ctags:5.2f} x ctags")
print(f"save                         {save:7.2f} s   ({facts:,} facts, {facts / save:,.0f} facts/s)")
print(f"cold CLI                     {cold:7.2f} s   = {median(ratios):5.2f} x ctags (median of {runs} pairs;"
      f" target <= 15); each pair: {', '.join(f'{ratio:.1f}' for ratio in ratios)}")
print(f"database                     {db_bytes / 1e6:7.1f} MB  = {db_bytes / source_bytes:5.2f} bytes per source byte"
      f" (target <= 12)")
print(f"row costs (table + indexes)  {'; '.join(row_costs)}")
print(f"no-change CLI                {again:7.2f} s   = {again / cold:5.1%} of cold (target < 10%)")
print(f"wrapped run alone            {alone * 1000:7.0f} ms; beside the index run: median"
      f" {median(beside) * 1000:.0f} ms, longest {max(beside) * 1000:.0f} ms"
      f" (+{(max(beside) - alone):.2f} s; target about 1 s) over {len(beside)} runs")
print(f"peak RSS, cold CLI           {cold_rss} MB (target < 512); no-change CLI {again_rss} MB")
PY
done
