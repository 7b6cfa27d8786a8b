#!/usr/bin/env bash
# Sets up, configures and builds the release binary at build/release/drov.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DDROV_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target drov
