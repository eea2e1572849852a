#!/usr/bin/env bash
# Installs what is missing, builds, and starts the stylizer on 127.0.0.1:5007
# (beside the offer service on 5006) with this repository's resources folder
# and its data under data/stylizer. The settings of the environment win
# (README: Settings); BUILD_DIR names the build folder (default build/).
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
  cmake --build "$BUILD_DIR" --target stylvane_api
) 9>"$BUILD_DIR/.build.lock"
export STYLVANE_RESOURCES_DIR="${STYLVANE_RESOURCES_DIR:-$PWD/$BUILD_DIR/resources}"
export STYLVANE_DATA_DIR="${STYLVANE_DATA_DIR:-$PWD/data/stylizer}"
export STYLVANE_PORT="${STYLVANE_PORT:-5007}"
exec "$BUILD_DIR/apps/stylvane_api"
