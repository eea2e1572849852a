#!/usr/bin/env bash
# Installs what is missing and builds one program (quor_sales_api,
# stylvane_api) in BUILD_DIR (default build/; an existing build folder is used
# as it is configured). One build at a time runs in a build folder, so both
# services may be started at once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
mkdir -p "$BUILD_DIR"
(
  flock 9
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOR_BUILD_TESTS=OFF >/dev/null
  fi
  cmake --build "$BUILD_DIR" --target "$1"
) 9>"$BUILD_DIR/.build.lock"
