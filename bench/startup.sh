#!/usr/bin/env bash
# Start-up cost: median wall and CPU time of `drov --version` and of `drov`
# alone next to /bin/true. DROV_VARIANTS: see bench/variants.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
drov=${DROV:-build/release/drov}
[ -x "$drov" ] || scripts/build.sh >/dev/null
source bench/variants.sh
drov_commands "drov --version" --version
python3 bench/compare_commands.py --runs "${RUNS:-300}" "${commands[@]}" "/bin/true=/bin/true"
drov_commands "drov (no arguments)"
python3 bench/compare_commands.py --runs "${RUNS:-300}" "${commands[@]}" "/bin/true=/bin/true"

# libcurl is loaded on the first HTTP request only, libarchive when an update
# unpacks a release, libm on the first maths function, the grammar library
# (from memory: a /proc/self/fd path, else a private temporary file) on the
# first grammar lookup: the commands agents run all the time must map none of
# them.
for args in "--version" "hook" "-c true"; do
  # shellcheck disable=SC2086
  if LD_DEBUG=files "$drov" $args </dev/null 2>&1 >/dev/null | grep -qE 'file=(lib(curl|archive|m\.)|/proc/self/fd/|.*drov-grammars)'; then
    echo "FAIL: drov $args loads libcurl, libarchive, libm or the grammar library" >&2
    exit 1
  fi
done
echo "libcurl, libarchive, libm, grammars: not loaded by drov --version, drov hook, drov -c true"
