#!/usr/bin/env bash
# Start-up cost: median wall time of `drov --version` next to /bin/true.
set -euo pipefail
cd "$(dirname "$0")/.."
drov=${DROV:-build/release/drov}
[ -x "$drov" ] || scripts/build.sh >/dev/null
python3 bench/compare_commands.py --runs "${RUNS:-300}" \
  "drov --version=$drov --version" \
  "drov (no arguments)=$drov" \
  "/bin/true=/bin/true"
