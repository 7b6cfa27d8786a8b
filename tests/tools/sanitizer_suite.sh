#!/usr/bin/env bash
# Configures and builds the test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer in build/asan (DROV_SANITIZE=ON: drov, its
# grammar scanners and the tests are all instrumented), then runs the cases
# labelled "hostile" under them: deep JSON, deep Markdown and YAML, malformed
# JSON-RPC, misbehaving MCP servers and releases, and the JSON fuzz of
# `drov serve`. A sanitizer report aborts the process it occurs in, so the test
# that started it fails.
#
# Usage: tests/tools/sanitizer_suite.sh [--all] [ctest options...]
#   --all   the whole suite instead of the hostile cases
#   DROV_JOBS=N   build and test jobs (default: the number of processors)
#   CMAKE_CXX_COMPILER_LAUNCHER=ccache (and _C_) are honoured on first configure.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/asan
jobs=${DROV_JOBS:-$(nproc)}
# Only the test files that hold the hostile cases are built for them.
selection=(-L hostile)
only=ON
if [[ ${1:-} == --all ]]; then
  selection=()
  only=OFF
  shift
fi

scripts/setup.sh --tests
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDROV_BUILD_TESTS=ON -DDROV_SANITIZE=ON \
  -DDROV_HOSTILE_TESTS_ONLY=$only >/dev/null
cmake --build "$build" --parallel "$jobs" --target drov_tests

# Leaks count too. UndefinedBehaviorSanitizer would only print and go on.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1
cd "$build"
ctest --output-on-failure -j "$jobs" "${selection[@]}" "$@"
