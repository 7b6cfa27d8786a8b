#!/usr/bin/env bash
# What Drov adds to a wrapped command: `drov -c true` against `true`, and
# `drov git status` against `git status` in a mid-size repository (this one).
# Uses a fresh data directory so the database cost of a first run is included
# once and later runs measure the steady state. With DROV_BASELINE naming an
# older drov, that one runs interleaved in the same run, so old and new are
# compared under the same load.
set -euo pipefail
cd "$(dirname "$0")/.."
drov=$(realpath "${DROV:-build/release/drov}")
[ -x "$drov" ] || scripts/build.sh >/dev/null
baseline=${DROV_BASELINE:+$(realpath "$DROV_BASELINE")}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export DROV_STORAGE_PATH=$data
runs=${RUNS:-200}
python3 bench/compare_commands.py --runs "$runs" \
  "drov -c true=$drov -c true" \
  ${baseline:+"baseline drov -c true=$baseline -c true"} \
  "true=true"
python3 bench/compare_commands.py --runs "$((runs / 2))" \
  "drov git status=$drov git status" \
  ${baseline:+"baseline drov git status=$baseline git status"} \
  "git status=git status"
