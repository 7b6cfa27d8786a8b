#!/usr/bin/env bash
# How many of 30 shell lines agents commonly run Drov still wraps (and so
# compresses): `drov rewrite` on each, in a small project, with every program
# the lines name on PATH (stand-ins where the machine lacks one). BASELINE, a
# second drov, is asked the same lines for comparison. It is the most Drov
# can take over: an agent's permission mode and rules only take more away.
# The first 30 lines are those the lists of options the wrap rule allows
# were built from; the other 30, written down before those lists, show what
# the rule keeps of lines it was not tuned on.
set -euo pipefail
cd "$(dirname "$0")/.."
drov=$(realpath "${DROV:-build/release/drov}")
baseline=${BASELINE:+$(realpath "$BASELINE")}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/project/src" "$work/project/build" "$work/home" "$work/data"
for program in git pytest python python3 npm cargo go make cmake tsc eslint ls grep rg find cat head tail \
               tree docker wc jest sed awk; do
  real=$(command -v "$program" || true)
  if [ -n "$real" ]; then ln -s "$real" "$work/bin/$program"; else printf '#!/bin/sh\n' > "$work/bin/$program"; fi
done
chmod +x "$work/bin"/*
printf '# Project\n' > "$work/project/README.md"
printf 'int main(void) { return 0; }\n' > "$work/project/src/main.c"

lines=(
  "git status" "git diff" "git log --oneline -20" "git show HEAD" "git diff --stat HEAD~1"
  "pytest" "pytest -x tests/" "python -m pytest -q" "npm test" "npm run build"
  "cargo test" "cargo build" "go test ./..." "make" "make test"
  "cmake --build build" "tsc --noEmit" "eslint ." "ls -la" "grep -rn TODO ."
  "find . -name '*.c'" "cat README.md" "head -50 src/main.c" "rg TODO" "tree -L 2"
  "docker ps" "npm test 2>&1" "cd build && make" "git log --oneline | head -20" "sed -n '1,40p' src/main.c"
)
untuned=(
  "git log -3" "git diff --cached" "git show --stat" "git blame src/main.c" "git status --short"
  "git diff --name-only" "git log --stat -5" "ls" "ls src" "cat src/main.c"
  "head -n 20 README.md" "tail -n 50 README.md" "wc -l src/main.c" "grep -n main src/main.c" "grep -ri todo src"
  "rg -n main src" "find src -type f" "find . -maxdepth 2 -name '*.md'" "tree src" "du -sh src"
  "make clean" "make -j4" "npm run lint" "pytest -q" "pytest tests/ -v"
  "cargo check" "cargo test --release" "go vet ./..." "tsc -p ." "docker images"
)

# 0 when the line is wrapped.
wrapped() {
  (cd "$work/project" && printf '%s' "$2" | env -i PATH="$work/bin:/usr/bin:/bin" HOME="$work/home" \
     DROV_STORAGE_PATH="$work/data" "$1" rewrite --stdin >/dev/null 2>&1)
}

# Prints a table of the lines and the count of those wrapped.
measure() {
  local title=$1
  shift
  local count=0 base_count=0
  printf '%-32s %-8s %s\n' "$title" "drov" "${baseline:+baseline}"
  for line in "$@"; do
    local now=no before=
    if wrapped "$drov" "$line"; then now=yes; count=$((count + 1)); fi
    if [ -n "$baseline" ]; then
      before=no
      if wrapped "$baseline" "$line"; then before=yes; base_count=$((base_count + 1)); fi
    fi
    printf '%-32s %-8s %s\n' "$line" "$now" "$before"
  done
  echo "wrapped: $count of $#${baseline:+ (baseline: $base_count of $#)}"
}

measure "line" "${lines[@]}"
echo
measure "line not tuned on" "${untuned[@]}"
