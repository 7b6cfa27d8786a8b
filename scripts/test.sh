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

# The suite runs as on a machine that followed the README's Install step:
# a drov of the user's first on PATH (one that fails loudly if a test ever
# runs it instead of the built one) and no cargo, which Debian lacks. A
# folder of PATH that holds a cargo stands in as links to the rest of it.
user_path=$PWD/build/test/user-path
rm -rf "$user_path"
mkdir -p "$user_path/bin"
printf '#!/bin/sh\necho "drov of the user'"'"'s run by the suite: $0 $*" >&2\nexit 97\n' >"$user_path/bin/drov"
chmod 755 "$user_path/bin/drov"
search_path=$user_path/bin
index=0
IFS=: read -ra folders <<<"$PATH"
for folder in "${folders[@]}"; do
  if [ -n "$folder" ] && [ -e "$folder/cargo" ]; then
    index=$((index + 1))
    mirror=$user_path/without-cargo-$index
    mkdir -p "$mirror"
    for entry in "$folder"/* "$folder"/.[!.]*; do
      [ -e "$entry" ] || [ -L "$entry" ] || continue
      [ "$(basename "$entry")" = cargo ] || ln -s "$entry" "$mirror/"
    done
    folder=$mirror
  fi
  search_path=$search_path:$folder
done
if PATH=$search_path command -v cargo >/dev/null; then
  echo "test: cargo is still on PATH" >&2
  exit 1
fi

echo "test: running the suite (PATH: a drov of the user's, no cargo)" >&2
cd build/test
PATH=$search_path ctest --output-on-failure -j "$(nproc)"
