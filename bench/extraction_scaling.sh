#!/usr/bin/env bash
# Whether extraction stays near-linear in a file's size on real headers that
# once made a pattern backtrack without bound: linux/nl80211.h (Debian's
# linux-libc-dev), whose line 3511 `} __attribute__((packed));` took its
# first 3,511 lines from 0.19 s to 5.7 s, and Python's object.h
# (libpython3.11-dev). Each file is scanned and extracted (pattern_scan_bench
# --extract) as a prefix of 3,508 lines, of 3,511 lines, whole, and as two and
# three copies of itself end to end; each row prints its seconds per
# megabyte against the first row of its file, the baseline of the same run
# (near 1 means linear), and the searches that gave up at an engine limit.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/release}
[ -f "$build/build.ninja" ] || scripts/build.sh >/dev/null
cmake --build "$build" --target pattern_scan_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for source in /usr/include/linux/nl80211.h /usr/include/python3.11/object.h; do
  [ -f "$source" ] || { echo "$source: not installed (linux-libc-dev, libpython3.11-dev)"; continue; }
  name=$(basename "$source" .h)
  head -n 3508 "$source" >"$work/$name-3508.h"
  head -n 3511 "$source" >"$work/$name-3511.h"
  cp "$source" "$work/$name-whole.h"
  cat "$source" "$source" >"$work/$name-x2.h"
  cat "$source" "$source" "$source" >"$work/$name-x3.h"
  base=""
  for shape in 3508 3511 whole x2 x3; do
    file="$work/$name-$shape.h"
    line=$("$build/bench/pattern_scan_bench" --extract "$file" 2>/dev/null | tail -1)
    seconds=$(sed -n 's/.* in \([0-9.]*\) s;.*/\1/p' <<<"$line")
    hits=$(sed -n 's/.*limit hits \([0-9]*\).*/\1/p' <<<"$line")
    symbols=$(sed -n 's/.*symbols \([0-9]*\).*/\1/p' <<<"$line")
    bytes=$(wc -c <"$file")
    per_mb=$(awk "BEGIN { printf \"%.3f\", $seconds / ($bytes / 1e6) }")
    [ -n "$base" ] || base=$per_mb
    printf '%-10s %-6s %8d bytes %7.3f s  %6.3f s/MB = %5.2f x the first  symbols %5s  limit hits %s\n' \
      "$name" "$shape" "$bytes" "$seconds" "$per_mb" "$(awk "BEGIN { print $per_mb / $base }")" "$symbols" "$hits"
  done
done
