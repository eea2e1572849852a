#!/usr/bin/env bash
# Builds the fuzz targets (clang-14, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each: first its regression inputs,
# then fuzzing from its seeds for a given time or number of executions.
#
#   tests/fuzz/run_fuzzers.sh [--seconds N | --runs N] [--timeout S] [--build DIR] [target ...]
#
# Targets: docx pptx xlsx pdf rtf text csv ooxml_xml multipart payload
# (default: all). Seeds are the target's own seeds/ and the matching files of
# ../shared/corpus (when present). The growing corpus is kept in
# DIR/fuzz-corpus/<target> between runs; a finding is written to
# DIR/fuzz-findings/<target>/ and ends the script with an error: reduce it,
# fix the code, and keep the input in tests/fuzz/<target>/regressions/.
# An input that takes longer than the time-out (20 s; a busy machine can
# stall a run for seconds) is a finding; regression inputs get 2 s each.
# PDF inputs are kept to 32 KB: poppler's work grows with the file (an
# execution of a 200 KB seed costs six of a 32 KB one) and small files reach
# the same code of ours. Poppler itself has inputs that take it minutes (in
# pdftotext as in process; see tests/fuzz/pdf/slow_in_poppler/): the PDF
# target runs in libFuzzer's fork mode, which counts such time-outs and goes
# on, while a crash or a sanitizer report still ends the run as a finding.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT="$PWD"

SECONDS_EACH=60
RUNS=""
TIMEOUT=20
BUILD_DIR="build-fuzz"
TARGETS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) SECONDS_EACH="$2"; shift 2 ;;
    --runs) RUNS="$2"; shift 2 ;;
    --timeout) TIMEOUT="$2"; shift 2 ;;
    --build) BUILD_DIR="$2"; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) TARGETS+=("$1"); shift ;;
  esac
done
ALL=(docx pptx xlsx pdf rtf text csv ooxml_xml multipart payload)
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=("${ALL[@]}")

LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DQUOR_BUILD_FUZZ=ON -DQUOR_BUILD_TESTS=OFF "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD_DIR" --target $(printf 'fuzz_%s ' "${TARGETS[@]}")

BIN="$BUILD_DIR/tests/fuzz"
CORPUS="$ROOT/../shared/corpus"
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# The shared corpus files a target starts from.
seed_files() {
  [ -d "$CORPUS" ] || return 0
  case "$1" in
    docx|pptx|xlsx|pdf|rtf) find "$CORPUS" -type f -name "*.$1" ;;
    text) find "$CORPUS" -type f \( -name '*.txt' -o -name '*.md' \) ! -name 'SOURCES.md' ;;
    csv) find "$CORPUS" -type f -name '*.csv' ;;
  esac
}

# The XML parts of the corpus's Office packages, for the XML walkers.
extract_xml_parts() {
  [ -d "$CORPUS" ] || return 0
  python3 - "$CORPUS" "$1" <<'PY'
import pathlib, sys, zipfile
corpus, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
for doc in list(corpus.rglob('*.docx')) + list(corpus.rglob('*.pptx')) + list(corpus.rglob('*.xlsx')):
    try:
        with zipfile.ZipFile(doc) as z:
            for name in z.namelist():
                if name.endswith('.xml') and ('document' in name or 'slide' in name or 'sheet' in name):
                    data = z.read(name)
                    if len(data) <= 1 << 20:
                        (out / (doc.stem + '_' + name.replace('/', '_'))).write_bytes(data)
    except Exception:
        pass
PY
}

declare -A EXECS
status=0
for t in "${TARGETS[@]}"; do
  program="$BIN/fuzz_$t"
  [ -x "$program" ] || { echo "no fuzz target $t" >&2; exit 2; }
  own="$ROOT/tests/fuzz/$t"
  seeds="$BUILD_DIR/fuzz-seeds/$t"
  work="$BUILD_DIR/fuzz-corpus/$t"
  findings="$BUILD_DIR/fuzz-findings/$t"
  rm -rf "$seeds"
  mkdir -p "$seeds" "$work" "$findings"
  [ -d "$own/seeds" ] && cp "$own"/seeds/* "$seeds"/ 2>/dev/null || true
  # Large documents only slow every execution down; small ones cover the same code.
  while IFS= read -r f; do
    [ "$(stat -c %s "$f")" -le 262144 ] && cp "$f" "$seeds/$(basename "$f" | tr ' ' '_')"
  done < <(seed_files "$t")
  [ "$t" = ooxml_xml ] && extract_xml_parts "$seeds"

  # Regression inputs: every one must pass, each within the time-out.
  regressions=()
  [ -d "$own/regressions" ] && while IFS= read -r f; do regressions+=("$f"); done < <(find "$own/regressions" -type f)
  if [ "$t" = rtf ] && [ -d "$CORPUS/hostile" ]; then
    while IFS= read -r f; do regressions+=("$f"); done < <(find "$CORPUS/hostile" -type f -name '*.rtf')
  fi
  if [ ${#regressions[@]} -gt 0 ]; then
    if ! "$program" -timeout=2 -rss_limit_mb=2048 "${regressions[@]}" >"$findings/regressions.log" 2>&1; then
      echo "fuzz_$t: a regression input fails again (see $findings/regressions.log)" >&2
      status=1
      continue
    fi
  fi

  limit=(-max_total_time="$SECONDS_EACH")
  [ -n "$RUNS" ] && limit=(-runs="$RUNS")
  [ "$t" = pdf ] && limit+=(-max_len=32768 -fork=1 -ignore_timeouts=1)
  log="$findings/fuzz.log"
  if ! "$program" "${limit[@]}" -timeout="$TIMEOUT" -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/" "$work" "$seeds" >"$log" 2>&1; then
    echo "fuzz_$t: FINDING (see $log and $findings/)" >&2
    tail -30 "$log" >&2
    status=1
  fi
  EXECS[$t]="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' ||
    grep -o 'fuzzed for [0-9]* iterations' "$log" | grep -o '[0-9]*' ||
    { grep -o '^#[0-9]*:' "$log" | tail -1 | tr -d '#:' | grep . ; } || echo '?')"
  timeouts="$(grep -o 'oom/timeout/crash: [0-9/]*' "$log" | tail -1 | cut -d/ -f4 || true)"
  echo "fuzz_$t: ${EXECS[$t]} executions, ${#regressions[@]} regression inputs${timeouts:+, $timeouts time-outs inside poppler}"
done
exit $status
