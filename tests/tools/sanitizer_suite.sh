#!/usr/bin/env bash
# Configures and builds the test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer in build/asan (DROV_SANITIZE=ON: drov, its
# grammar scanners and the tests are all instrumented), then runs the cases
# labelled "hostile" under them: deep JSON, deep Markdown and YAML, malformed
# JSON-RPC, misbehaving MCP servers and releases, and the JSON fuzz of
# `drov serve`. A sanitizer report aborts the process it occurs in, so the test
# that started it fails.
#
# Then the fuzz targets of fuzz/ (clang's libFuzzer, under the same
# sanitizers) run for a bounded time each from their seeds: the shell-line
# reader, the JSON readers and the Markdown heading scan. A crash, a leak, a
# broken round trip or an input slower than 10 s fails the script, and the
# input that did it is left in build/fuzz.
#
# Usage: tests/tools/sanitizer_suite.sh [--all] [ctest options...]
#   --all   the whole suite instead of the hostile cases
#   DROV_JOBS=N   build and test jobs (default: the number of processors)
#   DROV_FUZZ_SECONDS=N   time per fuzz target (default 60; 0 skips them)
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
(cd "$build" && ctest --output-on-failure -j "$jobs" "${selection[@]}" "$@")

fuzz_seconds=${DROV_FUZZ_SECONDS:-60}
[[ $fuzz_seconds -gt 0 ]] || exit 0
# libFuzzer comes with clang's runtime libraries, which only this step needs.
if ! dpkg-query -W -f='${Status}' clang libclang-rt-dev 2>/dev/null | grep -q '^install ok installed.*install ok installed$'; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "fuzz: installing Debian packages: clang libclang-rt-dev" >&2
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends clang libclang-rt-dev
fi
cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz --parallel "$jobs"
for target in json_readers shell_line markdown_headings; do
  corpus=build/fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "fuzz: $target for ${fuzz_seconds}s" >&2
  (cd build/fuzz && "./${target}_fuzz" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 "corpus/$target" "../../fuzz/seeds/$target")
done
