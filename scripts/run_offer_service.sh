#!/usr/bin/env bash
# Installs what is missing, builds, and starts the offer service on
# 127.0.0.1:5006 with this repository's resources folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOR_BUILD_TESTS=OFF >/dev/null
cmake --build build --target quor_sales_api
export QUOR_SALES_RESOURCES_DIR="${QUOR_SALES_RESOURCES_DIR:-$PWD/build/resources}"
export QUOR_SALES_DATA_DIR="${QUOR_SALES_DATA_DIR:-$PWD/data}"
export QUOR_SALES_PORT="${QUOR_SALES_PORT:-5006}"
exec build/apps/quor_sales_api
