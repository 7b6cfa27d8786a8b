#!/usr/bin/env bash
# What `drov -c` costs on 1, 20 and 100 MB logs against `cat`, `tail -n 200`
# and `dd` of the same file, CPU, wall time and peak memory, interleaved in
# one run (see bench/large_output.py). RUNS sets the rounds, SIZES the log
# sizes in MB, LOG_DIR keeps the generated logs for another run, and
# DROV_BASELINE names an older drov to run in the same rounds. Peak memory
# and CPU are drov's own (bench/own_usage.c), not those of a process that
# forked it.
set -euo pipefail
cd "$(dirname "$0")/.."
drov=$(realpath "${DROV:-build/release/drov}")
[ -x "$drov" ] || scripts/build.sh >/dev/null
data=$(mktemp -d)
logs=${LOG_DIR:-$(mktemp -d)}
trap 'rm -rf "$data"; [ -n "${LOG_DIR:-}" ] || rm -rf "$logs"' EXIT
export DROV_STORAGE_PATH=$data
cc -O2 -o "$data/own_usage" bench/own_usage.c
python3 bench/large_output.py --own-usage "$data/own_usage" --runs "${RUNS:-5}" --sizes "${SIZES:-1,20,100}" \
  --dir "$logs" ${DROV_BASELINE:+--baseline "$DROV_BASELINE"} "$drov"
