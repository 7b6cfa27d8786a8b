#!/usr/bin/env bash
# Installs what building Drov needs on Debian 12: the Debian packages below and
# the pinned npm sources of third_party/npm. With --tests, also what the test
# suite needs: the test libraries and tools, and the pinned npm trees of
# tests/peers, tests/conformance and tests/agents (the coding agents, about
# 1.2 GB).
# Every step says what it does, and apt and npm show their own lines (npm one
# per download), so a long install is never a silent one.
# Idempotent: a second run installs nothing and takes well under a second.
set -euo pipefail
cd "$(dirname "$0")/.."

tests=false
case "${1:-}" in
  --tests) tests=true ;;
  "") ;;
  *) echo "usage: scripts/setup.sh [--tests]" >&2; exit 2 ;;
esac

# What drov itself is built from.
packages=(
  g++ lld cmake ninja-build pkg-config git patch
  libsqlite3-dev libpcre2-dev nlohmann-json3-dev libutf8proc-dev
  libcurl4-openssl-dev libssl-dev libarchive-dev zlib1g-dev libtomlplusplus-dev
)
npm_dirs=(third_party/npm)
if $tests; then
  # The test binaries, the loopback peers of the HTTP tests, the Python
  # helpers of the suite and the sqlite3 shell of the storage benchmarks.
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev python3 sqlite3)
  # The MCP peers and the conformance suite the tests talk to, and the coding
  # agents the real-agents suite drives.
  npm_dirs+=(tests/peers tests/conformance tests/agents)
fi

missing=()
# One dpkg-query for all packages: a second run costs a few milliseconds.
installed=" $(dpkg-query -W -f='${Package}:${Status} ' "${packages[@]}" 2>/dev/null || true)"
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p:install ok installed "* ]] || missing+=("$p")
done
# Node.js may come from another source than Debian's package; only the commands matter.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing Debian packages: ${missing[*]}" >&2
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Pinned npm packages, each tree installed once per version of its lock file.
# Install scripts of downloaded packages never run (.npmrc).
for npm_dir in "${npm_dirs[@]}"; do
  stamp=$npm_dir/node_modules/.drov-lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s "$npm_dir/package-lock.json" "$stamp"; then
    echo "setup: installing the pinned npm packages of $npm_dir" >&2
    (cd "$npm_dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=http)
    cp "$npm_dir/package-lock.json" "$stamp"
  fi
done
