#!/usr/bin/env bash
# Installs what is missing, builds, and starts the offer service on
# 127.0.0.1:5006 with this repository's resources folder. The settings of the
# environment win (README: Settings); BUILD_DIR names the build folder
# (default build/; an existing one is used as it is configured).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
mkdir -p "$BUILD_DIR"
# One build at a time in a build folder: both services may be started at once.
(
  flock 9
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOR_BUILD_TESTS=OFF >/dev/null
  fi
  cmake --build "$BUILD_DIR" --target quor_sales_api
) 9>"$BUILD_DIR/.build.lock"
export QUOR_SALES_RESOURCES_DIR="${QUOR_SALES_RESOURCES_DIR:-$PWD/$BUILD_DIR/resources}"
export QUOR_SALES_DATA_DIR="${QUOR_SALES_DATA_DIR:-$PWD/data}"
export QUOR_SALES_PORT="${QUOR_SALES_PORT:-5006}"
exec "$BUILD_DIR/apps/quor_sales_api"
