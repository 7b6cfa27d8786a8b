#!/usr/bin/env bash
# Latency of one hook call: median wall and CPU time of `drov hook` answering
# a Claude Code shell payload, next to /bin/true. The shell payload is timed
# in a scratch project (where agents run their hooks) without any settings
# file (the rewrite passes: no rule allows it) and with a user settings file
# of 50 permission rules, one of which allows it (the rewrite is answered);
# once more outside any project, where finding that there is no project
# lists every directory up to / (here the machine's /tmp among them). Two
# Read payloads in the scratch project: a small file passes after one stat
# (no read, no parse); a copy of a ~100 KB standard-library .py file is
# answered with an outline.
#
# The timer runs as a process named "claude" (a link to python3), so the hook
# finds its agent among its ancestors as it does under Claude Code, reads the
# agent's command line and answers the rewrite and the outline.
#
# DROV_VARIANTS: see bench/variants.sh.
#
# Targets: "Read, passes" under 5 ms, "Read, redirected" under 50 ms (medians).
set -euo pipefail
cd "$(dirname "$0")/.."
drov=${DROV:-build/release/drov}
[ -x "$drov" ] || scripts/build.sh >/dev/null
drov=$(realpath "$drov")
source bench/variants.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s' '{"hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"git status","description":"Show status"}}' \
  >"$work/bash.json"
# A scratch project holding a small file and a large standard-library one.
mkdir -p "$work/project/.git" "$work/project/src" "$work/tmp"
printf 'class Small:\n    pass\n' >"$work/project/src/small.py"
python_lib=$(ls -d /usr/lib/python3.* | sort -V | tail -1)
big=$(find "$python_lib" -maxdepth 1 -name '*.py' -size +90k -size -110k | sort | head -1)
cp "$big" "$work/project/src/big.py"
for name in small big; do
  printf '%s' '{"session_id":"bench","cwd":"'"$work/project"'","hook_event_name":"PreToolUse","tool_name":"Read","tool_input":{"file_path":"'"$work/project/src/$name.py"'"}}' \
    >"$work/read-$name.json"
done
# Sandbox homes, so the user's own configuration does not colour the figure.
mkdir -p "$work/bare" "$work/ruled/.claude"
python3 - "$work/ruled/.claude/settings.json" <<'PY'
import json, sys
allow = [f"Bash(tool{i} build:*)" for i in range(40)] + ["Bash(git status)", "Read(./src/**)"]
deny = [f"Bash(rm -rf /data{i}:*)" for i in range(5)]
ask = [f"Bash(git push origin branch{i}:*)" for i in range(3)]
json.dump({"permissions": {"allow": allow, "deny": deny, "ask": ask}}, open(sys.argv[1], "w"), indent=2)
PY
unset CLAUDE_PROJECT_DIR CLAUDE_CONFIG_DIR
mkdir -p "$work/agent"
ln -s "$(python3 -c 'import sys; print(sys.executable)')" "$work/agent/claude"
compare() { "$work/agent/claude" bench/compare_commands.py "$@"; }
runs=${RUNS:-300}
drov_commands "drov hook (Bash, no settings)" hook
HOME="$work/bare" compare --runs "$runs" --stdin "$work/bash.json" --cwd "$work/project" \
  "${commands[@]}" \
  "/bin/true=/bin/true"
drov_commands "drov hook (Bash, 50 rules, allowed)" hook
HOME="$work/ruled" compare --runs "$runs" --stdin "$work/bash.json" --cwd "$work/project" \
  "${commands[@]}" \
  "/bin/true=/bin/true"
drov_commands "drov hook (Bash, outside a project)" hook
HOME="$work/bare" compare --runs "$runs" --stdin "$work/bash.json" --cwd "$work" \
  "${commands[@]}" \
  "/bin/true=/bin/true"
export TMPDIR="$work/tmp"
drov_commands "drov hook (Read, passes)" hook
HOME="$work/bare" compare --runs "$runs" --stdin "$work/read-small.json" --cwd "$work/project" \
  "${commands[@]}" \
  "/bin/true=/bin/true"
echo "(redirected: $(basename "$big"), $(wc -c <"$big") bytes)"
drov_commands "drov hook (Read, redirected)" hook
HOME="$work/bare" compare --runs "${REDIRECT_RUNS:-100}" --stdin "$work/read-big.json" \
  --cwd "$work/project" \
  "${commands[@]}" \
  "/bin/true=/bin/true"
