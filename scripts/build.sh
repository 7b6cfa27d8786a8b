#!/usr/bin/env bash
# Sets up and builds the release binary at build/release/drov. Installs only
# what the program needs (scripts/setup.sh); scripts/test.sh adds what the
# tests need.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
echo "build: configuring build/release" >&2
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DDROV_BUILD_TESTS=OFF
echo "build: compiling drov" >&2
cmake --build build/release --target drov
