#!/usr/bin/env bash
# Latency of one hook call: median wall time of `drov hook` answering a Claude
# Code shell payload (a rewrite, the common case) and a payload that passes,
# next to /bin/true. Target: under 5 ms and within 4x of /bin/true.
set -euo pipefail
cd "$(dirname "$0")/.."
drov=${DROV:-build/release/drov}
[ -x "$drov" ] || scripts/build.sh >/dev/null
drov=$(realpath "$drov")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s' '{"hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"git status","description":"Show status"}}' \
  >"$work/bash.json"
printf '%s' '{"hook_event_name":"PreToolUse","tool_name":"Read","tool_input":{"file_path":"/etc/hosts"}}' \
  >"$work/read.json"
# A sandbox home, so the user's own configuration does not colour the figure.
mkdir -p "$work/home"
export HOME="$work/home"
python3 bench/compare_commands.py --runs "${RUNS:-300}" --stdin "$work/bash.json" --cwd "$work" \
  "drov hook (Bash rewrite)=$drov hook" \
  "/bin/true=/bin/true"
python3 bench/compare_commands.py --runs "${RUNS:-300}" --stdin "$work/read.json" --cwd "$work" \
  "drov hook (Read, passes)=$drov hook" \
  "/bin/true=/bin/true"
