#!/usr/bin/env bash
# Sets up (with the test peers and agents), builds and runs the whole test
# suite; ends with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
echo "test: configuring build/test" >&2
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDROV_BUILD_TESTS=ON
echo "test: compiling drov and the tests" >&2
cmake --build build/test
echo "test: running the suite" >&2
cd build/test
ctest --output-on-failure -j "$(nproc)"
