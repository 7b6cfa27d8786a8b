#!/usr/bin/env bash
# What Drov adds to a wrapped command: `drov -c true` against `true`, and
# `drov git status` against `git status` in a mid-size repository (this one).
# Beside them bench/spawn_floor.c starting each command: the least any
# wrapper that reads a command's output costs on this machine.
# Uses a fresh data directory so the database cost of a first run is included
# once and later runs measure the steady state. With DROV_BASELINE naming an
# older drov (or DROV_VARIANTS, see bench/variants.sh), that one runs
# interleaved in the same run, so old and new are compared under the same load.
set -euo pipefail
cd "$(dirname "$0")/.."
drov=$(realpath "${DROV:-build/release/drov}")
[ -x "$drov" ] || scripts/build.sh >/dev/null
DROV_VARIANTS="${DROV_BASELINE:+baseline=$DROV_BASELINE} ${DROV_VARIANTS:-}"
source bench/variants.sh
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export DROV_STORAGE_PATH=$data
floor=$data/spawn_floor
cc -O2 -o "$floor" bench/spawn_floor.c
runs=${RUNS:-200}
drov_commands "drov -c true" -c true
python3 bench/compare_commands.py --runs "$runs" "${commands[@]}" "spawn floor=$floor true" "true=true"
drov_commands "drov git status" git status
python3 bench/compare_commands.py --runs "$((runs / 2))" "${commands[@]}" \
  "spawn floor=$floor git status" "git status=git status"
