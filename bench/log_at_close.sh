#!/usr/bin/env bash
# Should a run fold SQLite's write-ahead log when it closes, so the next
# start has no log to read? Times `drov -c true` as built (the log left for
# the next start, folded by a commit once it holds 64 frames) against a build
# with -DDROV_KEEP_LOG_AT_CLOSE=OFF (SQLite folds and removes the log at
# every close), each with its own data directory so neither leaves the other
# a log; beside them `drov -c true` with no database it can open (what
# storage costs in all), `drov --version`, and bench/spawn_floor.c starting
# `true` (the least any wrapper costs on this machine). DROV_FOLD names an
# already built variant; otherwise it is built in build/fold-log.
set -euo pipefail
cd "$(dirname "$0")/.."
drov=${DROV:-build/release/drov}
[ -x "$drov" ] || scripts/build.sh >/dev/null
fold=${DROV_FOLD:-}
if [ -z "$fold" ]; then
  cmake -S . -B build/fold-log -G Ninja -DCMAKE_BUILD_TYPE=Release -DDROV_BUILD_TESTS=OFF \
    -DDROV_KEEP_LOG_AT_CLOSE=OFF >/dev/null
  cmake --build build/fold-log --target drov >/dev/null
  fold=build/fold-log/drov
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Copied into place, as users run a binary (see README: the page cache holds
# a just-linked file in small pieces).
cp "$drov" "$work/drov"
cp "$fold" "$work/drov-fold"
cc -O2 -o "$work/spawn_floor" bench/spawn_floor.c
mkdir "$work/keep" "$work/fold"
DROV_STORAGE_PATH=$work/keep "$work/drov" -c true >/dev/null
DROV_STORAGE_PATH=$work/fold "$work/drov-fold" -c true >/dev/null
python3 bench/compare_commands.py --runs "${RUNS:-400}" --against "log kept" \
  "log folded at close=DROV_STORAGE_PATH=$work/fold $work/drov-fold -c true" \
  "log kept=DROV_STORAGE_PATH=$work/keep $work/drov -c true" \
  "no database=DROV_STORAGE_PATH=/proc/drov-none $work/drov -c true" \
  "drov --version=$work/drov --version" \
  "spawn floor=$work/spawn_floor true" \
  "true=true"
