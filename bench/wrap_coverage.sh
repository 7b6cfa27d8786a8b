#!/usr/bin/env bash
# How many of 30 shell lines agents commonly run Drov still wraps (and so
# compresses): `drov rewrite` on each, in a small project, with every program
# the lines name on PATH (stand-ins where the machine lacks one). BASELINE, a
# second drov, is asked the same lines for comparison. It is the most Drov
# can take over: an agent's permission mode and rules only take more away.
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

# 0 when the line is wrapped.
wrapped() {
  (cd "$work/project" && printf '%s' "$2" | env -i PATH="$work/bin:/usr/bin:/bin" HOME="$work/home" \
     DROV_STORAGE_PATH="$work/data" "$1" rewrite --stdin >/dev/null 2>&1)
}

count=0
base_count=0
printf '%-32s %-8s %s\n' "line" "drov" "${baseline:+baseline}"
for line in "${lines[@]}"; do
  now=no
  if wrapped "$drov" "$line"; then now=yes; count=$((count + 1)); fi
  before=
  if [ -n "$baseline" ]; then
    before=no
    if (cd "$work/project" && env -i PATH="$work/bin:/usr/bin:/bin" HOME="$work/home" \
          DROV_STORAGE_PATH="$work/data" "$baseline" rewrite "$line" >/dev/null 2>&1); then
      before=yes
      base_count=$((base_count + 1))
    fi
  fi
  printf '%-32s %-8s %s\n' "$line" "$now" "$before"
done
echo "wrapped: $count of ${#lines[@]}${baseline:+ (baseline: $base_count of ${#lines[@]})}"
