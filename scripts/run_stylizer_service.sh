#!/usr/bin/env bash
# Installs what is missing, builds, and starts the stylizer on 127.0.0.1:5007
# (beside the offer service on 5006) with this repository's resources folder
# and its data under data/stylizer. The settings of the environment win
# (README: Settings); BUILD_DIR names the build folder (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build_service.sh stylvane_api
build="$(cd "${BUILD_DIR:-build}" && pwd)"
export STYLVANE_RESOURCES_DIR="${STYLVANE_RESOURCES_DIR:-$build/resources}"
export STYLVANE_DATA_DIR="${STYLVANE_DATA_DIR:-$PWD/data/stylizer}"
export STYLVANE_PORT="${STYLVANE_PORT:-5007}"
exec "$build/apps/stylvane_api"
