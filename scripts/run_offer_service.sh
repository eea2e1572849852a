#!/usr/bin/env bash
# Installs what is missing, builds, and starts the offer service on
# 127.0.0.1:5006 with this repository's resources folder and its data under
# data/. The settings of the environment win (README: Settings); BUILD_DIR
# names the build folder (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build_service.sh quor_sales_api
build="$(cd "${BUILD_DIR:-build}" && pwd)"
export QUOR_SALES_RESOURCES_DIR="${QUOR_SALES_RESOURCES_DIR:-$build/resources}"
export QUOR_SALES_DATA_DIR="${QUOR_SALES_DATA_DIR:-$PWD/data}"
export QUOR_SALES_PORT="${QUOR_SALES_PORT:-5006}"
exec "$build/apps/quor_sales_api"
