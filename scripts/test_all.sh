#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs the README's walk-through against the built
# services (scripts/readme_walkthrough.sh) and every test (the resilience
# scripts in their short forms among them), then a fuzz smoke run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
BUILD_DIR="${BUILD_DIR:-build-ci}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUOR_SANITIZE=ON -DQUOR_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
walkthrough=0
BUILD_DIR="$BUILD_DIR" bash scripts/readme_walkthrough.sh || walkthrough=$?
(cd "$BUILD_DIR" && ctest --output-on-failure -j2 --timeout 900)
# Fuzz smoke: the regression inputs of the readers', XML walkers' and upload
# reader's fuzz targets, then a few seconds of fuzzing each (under a minute in
# all). The payload target, whose build takes most of the libraries, is left
# to longer runs by hand.
bash tests/fuzz/run_fuzzers.sh --seconds 5 --build "${FUZZ_BUILD_DIR:-build-fuzz}" \
  docx pptx xlsx pdf rtf text csv ooxml_xml multipart
exit "$walkthrough"
